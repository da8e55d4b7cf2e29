#!/bin/sh
# Starts a grandchild, writes its process identifier to the file $1, says
# "started" and waits for it.
sleep 300 &
echo $! > "$1"
echo started
wait
