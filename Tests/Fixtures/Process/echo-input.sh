#!/bin/sh
# Says "ready", echoes one line of input, then counts the next 200000 bytes.
echo ready
read -r line
echo "got:$line"
head -c 200000 | wc -c
