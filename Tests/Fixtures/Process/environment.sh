#!/bin/sh
# The current folder and the variables whose names begin with KV_.
pwd
env | grep '^KV_' | sort
echo "HOME=${HOME-unset}"
