/*
 * Prints the constant from Value.h on its own line, then returns 0.
 */
#include "Value.h"

#include <cstdio>

int main()
{
  std::printf("%d\n", ProbeValue);
}
