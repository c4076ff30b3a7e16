# The FFT's vector stage passes are built with their instruction sets file by
# file; Transform calls them only after checking the processor at run time.
# Only those files get the options, so nothing else may use the wider
# instructions. Sets the options in the calling folder (source properties are
# per folder) and stores the FFT's sources in OUT.
function(tdfft_sources out)
  set(_dir ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    set_source_files_properties(${_dir}/tdfft_avx2.cpp PROPERTIES COMPILE_OPTIONS -mavx2)
    set_source_files_properties(${_dir}/tdfft_avx512.cpp PROPERTIES COMPILE_OPTIONS -mavx512f)
  endif()
  set(${out} ${_dir}/tdfft.cpp ${_dir}/tdfft_mixed.cpp ${_dir}/tdfft_avx2.cpp ${_dir}/tdfft_avx512.cpp PARENT_SCOPE)
endfunction()
