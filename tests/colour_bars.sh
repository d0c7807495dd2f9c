# SPDX-License-Identifier: MIT
# Sourced by the screen tests: a device's eight colour bars found in a picture
# file. The caller sets `bars` (eight "R G B", left to right) and `bar_row`
# (how many sixteenths down the picture they are looked at).
#   shows_colour_bars FILE    succeeds when FILE holds the eight bars; says which differ otherwise

tolerance=40

# The colours at the middle of each bar, bar_row sixteenths down the picture:
# one "R G B" line per bar.
bar_samples() {
  local file=$1 width height format="" bar x y
  read -r width height <<<"$(identify -format '%w %h' "$file")"
  y=$((height * bar_row / 16))
  for bar in 0 1 2 3 4 5 6 7; do
    x=$(((2 * bar + 1) * width / 16))
    format+="%[fx:int(255*p{$x,$y}.r+0.5)] %[fx:int(255*p{$x,$y}.g+0.5)] %[fx:int(255*p{$x,$y}.b+0.5)]\n"
  done
  convert "$file" -format "$format" info:
}

# Succeeds when the picture in the file holds the eight bars; says which
# bars differ otherwise.
shows_colour_bars() {
  local file=$1 samples bar=0 r g b er eg eb wrong=""
  samples=$(bar_samples "$file") || { echo "$file: no colours read"; return 1; }
  [ "$(grep -cE '^[0-9]+ [0-9]+ [0-9]+$' <<<"$samples")" -eq 8 ] || { echo "$file: samples '$samples'"; return 1; }
  while read -r r g b; do
    read -r er eg eb <<<"${bars[$bar]}"
    if [ $((r - er)) -gt $tolerance ] || [ $((er - r)) -gt $tolerance ] ||
      [ $((g - eg)) -gt $tolerance ] || [ $((eg - g)) -gt $tolerance ] ||
      [ $((b - eb)) -gt $tolerance ] || [ $((eb - b)) -gt $tolerance ]; then
      wrong+=" bar $bar is ($r,$g,$b), not ($er,$eg,$eb);"
    fi
    bar=$((bar + 1))
  done <<<"$samples"
  [ -z "$wrong" ] || { echo "$file:$wrong"; return 1; }
}
