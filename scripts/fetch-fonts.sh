#!/usr/bin/env bash
# Fetches the window's fonts from npm packages and turns them into the eleven TrueType files the
# program embeds. Runs once: later builds (also offline) read the cache folder.
#   Geist, Geist Mono: the `geist` package ships TrueType files.
#   Bricolage Grotesque: a variable font (optical size and weight axes) in WOFF2; its text, heading
#   and display cuts are instances at optical sizes 12, 36 and 96.
set -euo pipefail

geist_version=1.10.0
bricolage_version=5.3.2
cache=${CORVANE_FONT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/corvane-launcher/fonts}
out="$cache/geist-$geist_version-bricolage-$bricolage_version"

files=(GeistMono-Regular.ttf BricolageGrotesque-Regular.ttf BricolageGrotesque-Medium.ttf
  BricolageGrotesque-SemiBold.ttf BricolageGrotesque-Bold.ttf BricolageGrotesqueDisplay-Bold.ttf
  BricolageGrotesqueDisplay-SemiBold.ttf BricolageGrotesqueHeading-SemiBold.ttf Geist-Regular.ttf
  Geist-Medium.ttf Geist-SemiBold.ttf)
complete=1
for f in "${files[@]}"; do [[ -s "$out/$f" ]] || complete=0; done
if [[ $complete -eq 1 ]]; then echo "$out"; exit 0; fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "geist@$geist_version" "@fontsource-variable/bricolage-grotesque@$bricolage_version" >/dev/null)
mkdir -p "$work/geist" "$work/bricolage" "$out.part"
tar xzf "$work/geist-$geist_version.tgz" -C "$work/geist"
tar xzf "$work/fontsource-variable-bricolage-grotesque-$bricolage_version.tgz" -C "$work/bricolage"

for f in Geist-Regular Geist-Medium Geist-SemiBold; do
  cp "$work/geist/package/dist/fonts/geist-sans/$f.ttf" "$out.part/"
done
cp "$work/geist/package/dist/fonts/geist-mono/GeistMono-Regular.ttf" "$out.part/"

for subset in latin latin-ext; do
  woff2_decompress "$work/bricolage/package/files/bricolage-grotesque-$subset-opsz-normal.woff2" >/dev/null
done

# Debian's interpreter, where python3-fonttools lives (a user's own Python may lack it).
/usr/bin/python3 - "$work/bricolage/package/files" "$out.part" <<'EOF'
import sys
from fontTools.ttLib import TTFont
from fontTools.varLib import instancer
from fontTools import merge

source, target = sys.argv[1], sys.argv[2]
cuts = [("Bricolage Grotesque", "BricolageGrotesque", 12, [(400, "Regular"), (500, "Medium"), (600, "SemiBold"), (700, "Bold")]),
        ("Bricolage Grotesque Display", "BricolageGrotesqueDisplay", 96, [(700, "Bold"), (600, "SemiBold")]),
        ("Bricolage Grotesque Heading", "BricolageGrotesqueHeading", 36, [(600, "SemiBold")])]

def rename(font, family, style, postscript):
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 2, 3, 4, 6, 16, 17, 25):
            names.removeNames(nameID=record.nameID)
    for name_id, value in ((1, family), (2, style), (3, postscript), (4, f"{family} {style}"), (6, postscript),
                           (16, family), (17, style)):
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)

for family, stem, opsz, weights in cuts:
    for weight, style in weights:
        parts = []
        for subset in ("latin", "latin-ext"):
            font = TTFont(f"{source}/bricolage-grotesque-{subset}-opsz-normal.ttf")
            static = instancer.instantiateVariableFont(font, {"opsz": opsz, "wght": weight})
            path = f"{target}/{subset}.ttf"
            static.save(path)
            parts.append(path)
        merged = merge.Merger().merge(parts)
        merged["OS/2"].usWeightClass = weight
        rename(merged, family, style, f"{stem}-{style}")
        merged.save(f"{target}/{stem}-{style}.ttf")
for subset in ("latin", "latin-ext"):
    import os
    os.remove(f"{target}/{subset}.ttf")
EOF

rm -rf "$out"
mv "$out.part" "$out"
echo "$out"
