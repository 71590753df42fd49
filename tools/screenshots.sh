#!/usr/bin/env bash
# Makes the README's pictures of the sample game with the program's own frame
# capture: builds the program and the sample game in build/ (configuring it
# when needed), plays the start of the sample's road headless (START on the
# title, the gate's pages and choice, the first turn's orders) by an input
# script, and writes two of the captured frames to docs/images/:
#   sample-page.png    the gate's question in the message window, under its
#                      choice;
#   sample-battle.png  Ilse's command menu on the battle's first turn.
# Both screens wait for a key, so the same frames show them on any machine.
# Run it again after a change to what these screens show, and look at both
# pictures before committing them. The frames of the first turn's actions are
# captured too and stay in build/screenshots/ with the others; the run plays
# on the fixed step (ORVEN4_INPUT turns it on), so an action has got as far
# by a given frame on any machine. Give other
# frame numbers with PAGE_FRAME=N and BATTLE_FRAME=N.
#
# Usage: bash tools/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

page_frame=${PAGE_FRAME:-560}
battle_frame=${BATTLE_FRAME:-1350}

if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build --target orven4 sample_game

out=build/screenshots
rm -rf "$out"
mkdir -p "$out/home"
out=$(cd "$out" && pwd)

# The keys, by the frame after which each is pressed: START (Down, Return),
# the gate's first page, the choice's first row (the question stays in the
# message window under it) and the page after it, then the first turn's
# orders (Ilse's skill, Bram's skill) as the road test gives them.
cat >"$out/input.txt" <<'EOF'
190 Down
200 Return
450 Return
750 Return
900 Return
1300 Return
1340 Down
1380 Return
1420 Return
1460 Down
1500 Return
1540 Return
1580 Down
1620 Return
1660 Return
1700 Return
EOF

# The page's and the battle's frames among others around them; the program
# ends after the last one.
captures=""
for n in $( (seq 500 20 620; seq 1300 50 2300; echo "$page_frame"; echo "$battle_frame") | sort -nu); do
    captures+="${captures:+,}$n:$out/frame$n.png"
done

# A private home, so that the run reads and writes none of the user's
# settings, saves or log; no display and no sound device needed.
(
    cd "$out/home"
    HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" \
        XDG_RUNTIME_DIR="$out/home" SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ORVEN4_QUIET=1 \
        ORVEN4_INPUT="$out/input.txt" ORVEN4_CAPTURE="$captures" \
        "$OLDPWD/build/game/orven4" --game-dir "$OLDPWD/build/game"
)

mkdir -p docs/images
cp "$out/frame$page_frame.png" docs/images/sample-page.png
cp "$out/frame$battle_frame.png" docs/images/sample-battle.png
echo "docs/images/sample-page.png (frame $page_frame) and docs/images/sample-battle.png (frame $battle_frame) written;"
echo "the other captured frames are in $out"
