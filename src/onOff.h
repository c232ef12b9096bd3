// The two texts of a two-state setting or toggle value: "ON" and "OFF".
// A setting read from a file may hold anything else; isOn and isOff each
// answer for their own text only, so "neither" stays apart from both.
#pragma once

#include <string_view>

inline constexpr bool isOn(std::string_view text)
{
    return text == "ON";
}

inline constexpr bool isOff(std::string_view text)
{
    return text == "OFF";
}

inline constexpr const char* onOff(bool on)
{
    return on ? "ON" : "OFF";
}
