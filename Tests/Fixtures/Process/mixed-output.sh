#!/bin/sh
# Standard output, standard error and an exit code given as $1.
echo out1
echo err1 1>&2
echo out2
printf 'no line end'
exit "$1"
