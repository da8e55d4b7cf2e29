/*
 * Greets once and turns the result into the exit status: 0 when the greeting printed, 1 when it
 * did not.
 */
#include "util.h"

int main(void)
{
  return greet("build") ? 0 : 1;
}
