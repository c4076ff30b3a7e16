#pragma once

// A parameter that takes a named constant (an enum class of ids, styles or
// kinds) or a plain number computed from one, such as the keys of a row
// numbered from its first key.
template <class Enum> struct Named
{
    constexpr Named(Enum named) : value(static_cast<int>(named)) {}
    constexpr Named(int number) : value(number) {}
    int value;
};
