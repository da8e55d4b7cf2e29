#!/bin/sh
# Prints each argument in brackets, one per line.
for argument in "$@"; do
  printf '[%s]\n' "$argument"
done
