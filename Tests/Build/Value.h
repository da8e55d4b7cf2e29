/*
 * Supplies the number the probe program prints, as a compile-time constant.
 */
#pragma once

inline constexpr int ProbeValue = 1;
