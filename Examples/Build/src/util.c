/*
 * Prints a greeting to standard output; the result is 1 when printf reports characters written, 0
 * on its negative error result.
 */
#include "util.h"

#include <stdio.h>

int greet(const char* name)
{
  return printf("hello, %s\n", name) > 0;
}
