#!/bin/sh
# Demo step: the slideshow's pictures into the demo host directory.
# Arguments: the build directory and the demo host directory.
set -e
BIN=$1
HOST=$2
cp "$BIN"/pictures/*.img "$HOST"/
echo
echo "== showcase: the slideshow's 26 pictures are in $HOST"
echo "   Start it on a graphics display (X11 or Wayland):"
echo "     cd $HOST && $BIN/showcase/showcase          (keys 1-4 pick a topic, 5 or Esc ends)"
echo "     cd $HOST && $BIN/showcase/showcase /a 5     (unattended, 5 seconds a slide)"
