# The USB transport sources, compiled into each instrument link library.
set(USB_TRANSPORT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/device_request_header.h
    ${CMAKE_CURRENT_LIST_DIR}/endpoint_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/endpoint_layout.h
    ${CMAKE_CURRENT_LIST_DIR}/libusb_transport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/libusb_transport.h
    ${CMAKE_CURRENT_LIST_DIR}/request.cpp
    ${CMAKE_CURRENT_LIST_DIR}/request.h
    ${CMAKE_CURRENT_LIST_DIR}/socket_transport.cpp
    ${CMAKE_CURRENT_LIST_DIR}/socket_transport.h
    ${CMAKE_CURRENT_LIST_DIR}/transport.h
    ${CMAKE_CURRENT_LIST_DIR}/transport_settings.cpp)
