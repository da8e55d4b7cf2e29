/*
 * Answers 1 when text, major and minor are all non-null, and 0 otherwise.
 */
#include "util.h"

int parse_version(const char* text, int* major, int* minor)
{
  return text && major && minor;
}
