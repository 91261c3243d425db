"""Makes one fixed-weight font file out of a variable font.

Qt picks faces by family name and weight, and cannot set a variable font's weight axis,
so each weight the screens use becomes a face of its own.
"""

import argparse

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

WEIGHT_NAMES = {
    100: "Thin", 200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
    600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black",
}


def rename(font, family, weight):
    style = WEIGHT_NAMES[weight]
    names = font["name"]
    # Keep the licence and designer records; replace the records that name the face.
    names.names = [n for n in names.names if n.nameID not in (1, 2, 3, 4, 6, 16, 17, 25)]
    for name_id, text in (
        (1, family),
        (2, "Regular"),
        (3, f"{family}-{style};kivo"),
        (4, f"{family} {style}"),
        (6, f"{family}-{style}"),
        (16, family),
        (17, style),
    ):
        names.setName(text, name_id, 3, 1, 0x409)
    font["OS/2"].usWeightClass = weight
    font["OS/2"].fsSelection &= ~0b1100001  # neither italic nor bold nor regular bits
    font["OS/2"].fsSelection |= 0b1000000 if weight == 400 else 0
    font["head"].macStyle = 0


def freeze(font, tag):
    """Makes the substitutions of feature `tag` the default glyphs (Qt 6.4 cannot turn
    features on)."""
    gsub = font["GSUB"].table
    indices = {i for record in gsub.FeatureList.FeatureRecord if record.FeatureTag == tag
               for i in record.Feature.LookupListIndex}
    mapping = {}
    for index in sorted(indices):
        lookup = gsub.LookupList.Lookup[index]
        for table in lookup.SubTable:
            if lookup.LookupType == 7:
                table = table.ExtSubTable
            if hasattr(table, "mapping"):
                mapping.update(table.mapping)
    if not mapping:
        raise SystemExit(f"no single substitutions for {tag}")
    for table in font["cmap"].tables:
        for code, glyph in list(table.cmap.items()):
            table.cmap[code] = mapping.get(glyph, glyph)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("--family", required=True)
    parser.add_argument("--weight", type=int, required=True, choices=sorted(WEIGHT_NAMES))
    parser.add_argument("--freeze", action="append", default=[], help="feature to make default")
    args = parser.parse_args()

    font = TTFont(args.source)
    axis = next(a for a in font["fvar"].axes if a.axisTag == "wght")
    weight = min(max(args.weight, axis.minValue), axis.maxValue)
    # Pin every other axis at its default.
    location = {a.axisTag: a.defaultValue for a in font["fvar"].axes}
    location["wght"] = weight
    instance = instancer.instantiateVariableFont(font, location, updateFontNames=False)
    rename(instance, args.family, args.weight)
    for tag in args.freeze:
        freeze(instance, tag)
    instance.flavor = None
    instance.save(args.output)


if __name__ == "__main__":
    main()
