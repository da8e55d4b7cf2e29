#!/bin/sh
# One line of an "a" followed by $1 (20000 unless given) two-byte
# characters: every 8192-byte read ends inside a character.
printf 'a'
yes 'é' | head -n "${1:-20000}" | tr -d '\n'
printf '\n'
