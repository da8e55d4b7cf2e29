#pragma once

int greet(const char* name);
int parse_version(const char* text, int* major, int* minor);
