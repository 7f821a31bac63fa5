#!/usr/bin/env python3
"""Harvest the German catalogue texts quoted with their ids in the documents.

Reads every *.md file of the documents folder (default: ../shared/spec
relative to the project root), collects each quoted pair of catalogue id
and text and writes resources/texts/catalogue_de.txt: one line per id of the ten id
ranges of the catalogue units, in id order. It also writes the catalogue
units app/<unit>.h and app/<unit>.cpp with one Txt<id> global per id.

Quoting forms recognised (in each line, a double quote opens a text when an
even number of double quotes stands before it in that line):

  * an id directly followed by a blank and a quoted text:
        catalogue text 9111 "Export Fehler"      | 6551 | 11042 "Anzeige"
  * the same with the text in brackets, or the text after a comma inside
    brackets:
        catalogue text 9020 ("Überprüfe Daten...")
        (dialog text: catalogue text 9029, "Konvertiere Daten")
  * a quoted text followed by the id in brackets:
        "Adresse" (text 9053)                   "..." (text 9142, ...)
  * a run of ids given by its first and last text:
        texts 1001 to 1007 ("1 Bit" to "7 Bit")

Inside a quoted text "\\n" stands for one line feed and "\\r" for one carriage
return; every other backslash is taken as it is.

Lines of the resource file whose id is flagged with '*' hold texts of our own
(no document quotes that id). The script keeps such texts, also those beyond
the ranges, so they may be improved by hand; quoted ids are always rewritten
from the documents, a quote with a plain typing fault as its entry in
CORRECTIONS gives it.

Usage:
  scripts/harvest_catalogue.py            rewrite the resource file
  scripts/harvest_catalogue.py --check    exit 1 when a file is out of date
  scripts/harvest_catalogue.py --report   list counts, conflicts and the
                                          ids without a quoted text
"""

import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_DOCS = os.path.join(ROOT, "..", "shared", "spec")
DEFAULT_OUT = os.path.join(ROOT, "resources", "texts", "catalogue_de.txt")

# The catalogue units: name, first and last id, ids left out, area.
UNITS = [
    ("Spredit", 9000, 9327, (),
     "program-wide texts: commands, dialogs, questions, messages, report and file texts"),
    ("Sprkmxmarvoetsh", 1000, 1047, (),
     "communication objects and group addresses (object sizes, flags, formats)"),
    ("Sprcheckga", 8000, 8021, (),
     "the group-address check dialog"),
    ("Sprkmxdovra", 11001, 11197, (),
     "the device's system object, display and preview"),
    ("Sprkmxmodults", 12000, 12304, (),
     "the push-button sensor"),
    ("Sprkmxrtrfktdovra", 14000, 14225, (),
     "the room-temperature controller and the controller extension unit"),
    ("Sprkmxszfktdovra", 16000, 16028, (),
     "the scenes"),
    ("Sprkmxsufktdovra", 16202, 16224, (16223,),
     "the time switches"),
    ("Sprkmxirfktdovra", 16500, 16559, (),
     "the IR remote control"),
    ("Sprgaets4", 25000, 25019, (),
     "the group-address view dialog and the import of ETS4 group ranges"),
]

# First texts of our own for unquoted ids whose use is known; every other
# unquoted id starts with a neutral text. Texts already in the resource file
# take precedence.
OWN_DEFAULTS = {
    11113: "Vantor Elektronik GmbH",  # firm name in the RS232 device information
}

# Ids quoted with different texts in different places. When every other
# quote is the beginning of the longest one, the others are shortened quotes
# and the longest text wins (9114: the full version-conflict message, quoted
# elsewhere by its first line). Any other difference must be settled here:
# id -> the text to use.
CHOSEN_TEXTS = {
}

# Quoted texts with a plain typing fault: id -> (the text as the documents
# quote it, the text the program shows). The quote must still read as given
# here: once the documents are corrected, the entry is stale and the script
# says so instead of keeping a text nobody quotes.
CORRECTIONS = {
    9022: ("Anwendung schliessen", "Anwendung schließen"),
    9033: ("Datenbank Überprüfung erfogreich beendet.",
           "Datenbank Überprüfung erfolgreich beendet."),
    9106: ("Fehler: Paramater wurde nicht in der ETS-Datenbank gefunden.",
           "Fehler: Parameter wurde nicht in der ETS-Datenbank gefunden."),
    9115: ("Beim Laden der Gruppendressen ist ein Fehler aufgetreten.",
           "Beim Laden der Gruppenadressen ist ein Fehler aufgetreten."),
    9143: ("Die Gruppenadresse [%s] ist fuer diesen Objekt-Typ nicht geeignet!",
           "Die Gruppenadresse [%s] ist für diesen Objekt-Typ nicht geeignet!"),
    9293: ("Die Parameter der ausgewaehlten Geraete werden global angepasst.\n\nFortfahren?",
           "Die Parameter der ausgewählten Geräte werden global angepasst.\n\nFortfahren?"),
    25007: ("ETS4  Gruppenadressen (*.xml)|*.xml", "ETS4 Gruppenadressen (*.xml)|*.xml"),
    25018: ("Für den Import der Gruppenadressbereiche der freien Gruppenadressstruktur "
            "benötigen Sie ein XML-Export der Gruppenadressen der ETS.",
            "Für den Import der Gruppenadressbereiche der freien Gruppenadressstruktur "
            "benötigen Sie einen XML-Export der Gruppenadressen der ETS."),
}

HEADER = """\
# German text catalogue of the program: one line per catalogue id.
#
# Format (UTF-8): <id><TAB><text>
#   The id is decimal. An id written with a leading '*' (for example
#   "*9001") holds a text of our own: no quoted text exists for it. Such
#   texts may be edited by hand; scripts/harvest_catalogue.py keeps them.
#   Lines without '*' are written by that script and are overwritten by it;
#   a quoted text with a typing fault is corrected in its table CORRECTIONS.
#   In the text, "\\n" stands for a line feed, "\\r" for a carriage return,
#   "\\t" for a tab and "\\\\" for one backslash.
#   Lines starting with '#' and empty lines are ignored.
#
# This file is compiled into the program (resources/CMakeLists.txt).
"""

ID_THEN_TEXT = re.compile(r'(?<![\w.%/\\-])(\d{4,5}) \(?"')
ID_COMMA_TEXT = re.compile(r'(?<![\w.%/\\-])(\d{4,5}), "([^"]*)"\)')
TEXT_THEN_ID = re.compile(r'"([^"]*)" \((?:catalogue )?texts? (\d{4,5})\b')
RUN = re.compile(r'texts (\d{4,5}) to (\d{4,5}) \("([^"]*)" to "([^"]*)"\)')
MENTION = re.compile(r'(?<![\w.%/\\-])(\d{4,5})(?![\w.])')


def unit_ids():
    """Every id of the ten ranges, in id order."""
    ids = []
    for _, first, last, excluded, _ in UNITS:
        ids.extend(i for i in range(first, last + 1) if i not in excluded)
    return sorted(ids)


ALL_IDS = set(unit_ids())


def unquote_doc(text):
    r"""A quoted document text as bytes of the program: \n and \r are escapes."""
    return text.replace("\\n", "\n").replace("\\r", "\r")


def opening_quotes(line):
    """Positions of the double quotes that open a quoted text."""
    pos = [i for i, c in enumerate(line) if c == '"']
    return set(pos[0::2])


def run_texts(first, last, text_first, text_last):
    """Texts of a run "A to B" whose texts differ only by a counting number."""
    a = re.fullmatch(r"(\D*)(\d+)(.*)", text_first)
    b = re.fullmatch(r"(\D*)(\d+)(.*)", text_last)
    if not a or not b or a.group(1) != b.group(1) or a.group(3) != b.group(3):
        return []
    start, stop = int(a.group(2)), int(b.group(2))
    if stop - start != last - first:
        return []
    return [(first + k, "%s%d%s" % (a.group(1), start + k, a.group(3)))
            for k in range(last - first + 1)]


def quotes_in_line(line):
    """(id, text) pairs quoted in one line, ids of the ranges only."""
    opening = opening_quotes(line)
    runs = [m.span() for m in RUN.finditer(line)]
    found = []
    for m in ID_THEN_TEXT.finditer(line):
        q = m.end() - 1
        if q in opening and not any(a <= m.start() < b for a, b in runs):
            end = line.index('"', q + 1)
            found.append((int(m.group(1)), line[q + 1:end]))
    for m in ID_COMMA_TEXT.finditer(line):
        if m.start(2) - 1 in opening:
            found.append((int(m.group(1)), m.group(2)))
    for m in TEXT_THEN_ID.finditer(line):
        if m.start() in opening:
            found.append((int(m.group(2)), m.group(1)))
    for m in RUN.finditer(line):
        found.extend(run_texts(int(m.group(1)), int(m.group(2)), m.group(3), m.group(4)))
    return [(i, unquote_doc(t)) for i, t in found if i in ALL_IDS]


def read_docs(folder):
    """[(file, line number, line)] of every document."""
    lines = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            for no, line in enumerate(f, 1):
                lines.append((name, no, line.rstrip("\n")))
    return lines


def harvest(folder):
    """id -> list of (text, file, line number) in document order."""
    quotes = {}
    for name, no, line in read_docs(folder):
        for i, text in quotes_in_line(line):
            quotes.setdefault(i, []).append((text, name, no))
    return quotes


def choose(quotes):
    """id -> text, and the conflicts: id -> all its quotes."""
    chosen, conflicts = {}, {}
    for i, places in quotes.items():
        texts = sorted({p[0] for p in places})
        if len(texts) == 1:
            chosen[i] = texts[0]
            continue
        conflicts[i] = places
        longest = max(texts, key=len)
        if i in CHOSEN_TEXTS and CHOSEN_TEXTS[i] in texts:
            chosen[i] = CHOSEN_TEXTS[i]
        elif all(longest.startswith(t) for t in texts):
            chosen[i] = longest
        else:
            raise SystemExit("id %d is quoted with different texts; choose one in "
                             "CHOSEN_TEXTS:\n%s" % (i, "\n".join(
                                 "  %s:%d %r" % (p[1], p[2], p[0]) for p in places)))
    for i, (quoted, corrected) in CORRECTIONS.items():
        if chosen.get(i) != quoted:
            raise SystemExit("id %d is no longer quoted as %r (now %r); drop or update "
                             "its entry in CORRECTIONS" % (i, quoted, chosen.get(i)))
        chosen[i] = corrected
    return chosen, conflicts


def escape(text):
    return (text.replace("\\", "\\\\").replace("\n", "\\n")
            .replace("\r", "\\r").replace("\t", "\\t"))


def unescape(text):
    out, k = [], 0
    while k < len(text):
        c = text[k]
        if c == "\\" and k + 1 < len(text):
            n = text[k + 1]
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(n, "\\" + n))
            k += 2
        else:
            out.append(c)
            k += 1
    return "".join(out)


def read_resource(path):
    """id -> (text, own) of an existing resource file."""
    entries = {}
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for no, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            key, tab, text = line.partition("\t")
            own = key.startswith("*")
            if not tab or not key.lstrip("*").isdigit():
                raise SystemExit("%s:%d: not an <id><TAB><text> line" % (path, no))
            entries[int(key.lstrip("*"))] = (unescape(text), own)
    return entries


def own_text(i, existing):
    """Our text for an id without a quoted text: kept from the file, else a
    neutral one."""
    if i in existing:
        return existing[i][0]
    return OWN_DEFAULTS.get(i, "Text %d" % i)


def render(chosen, existing):
    out = [HEADER]
    for i in unit_ids():
        if i in chosen:
            out.append("%d\t%s\n" % (i, escape(chosen[i])))
        else:
            out.append("*%d\t%s\n" % (i, escape(own_text(i, existing))))
    # Texts of our own beyond the ranges (the program's own messages) stay.
    for i in sorted(existing):
        if i not in ALL_IDS and existing[i][1]:
            out.append("*%d\t%s\n" % (i, escape(existing[i][0])))
    return "".join(out)


UNIT_HEADER = """\
// Catalogue unit {unit}: the texts of {area}.
// One global per catalogue id {first} to {last}{without}, loaded from the
// text catalogue before main() runs.
// Generated by scripts/harvest_catalogue.py from the id range; do not edit.
#pragma once

#include <string>

"""

UNIT_SOURCE = """\
// Catalogue unit {unit}: loads the texts of ids {first} to {last}{without}.
// Generated by scripts/harvest_catalogue.py from the id range; do not edit.
#include "app/{unit}.h"

#include "app/TextCatalogue.h"

"""


def render_units():
    """file name (relative to app/) -> content of the catalogue units."""
    files = {}
    for unit, first, last, excluded, area in UNITS:
        ids = [i for i in range(first, last + 1) if i not in excluded]
        without = "".join(", without %d" % i for i in excluded)
        fields = dict(unit=unit, first=first, last=last, without=without, area=area)
        files[unit + ".h"] = UNIT_HEADER.format(**fields) + "".join(
            "extern const std::string Txt%d;\n" % i for i in ids)
        files[unit + ".cpp"] = UNIT_SOURCE.format(**fields) + "".join(
            "const std::string Txt%d = LoadCatalogueText(%d);\n" % (i, i) for i in ids)
    return files


def report(chosen, conflicts, folder):
    ids = unit_ids()
    print("ids of the ranges:      %d" % len(ids))
    print("ids with quoted text:   %d" % len(chosen))
    print("ids with our own text:  %d" % (len(ids) - len(chosen)))
    print("conflicts:              %d" % len(conflicts))
    for i, places in sorted(conflicts.items()):
        print("  %d -> %r" % (i, chosen[i]))
        for text, name, no in places:
            print("     %s:%d %r" % (name, no, text))
    # Ids named somewhere without a quoted text: context for our own texts.
    mentioned = {}
    for name, no, line in read_docs(folder):
        for m in MENTION.finditer(line):
            i = int(m.group(1))
            if i in ALL_IDS and i not in chosen:
                ctx = line[max(0, m.start() - 90):m.end() + 60]
                mentioned.setdefault(i, []).append("%s:%d %s" % (name, no, ctx))
    print("ids named without a quoted text: %d" % len(mentioned))
    for i in sorted(mentioned):
        for ctx in mentioned[i]:
            print("  %d  %s" % (i, ctx))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--docs", default=DEFAULT_DOCS)
    ap.add_argument("--out", default=DEFAULT_OUT)
    ap.add_argument("--units", default=os.path.join(ROOT, "app"),
                    help="folder of the generated catalogue units")
    ap.add_argument("--check", action="store_true",
                    help="exit 1 when a written file is not up to date")
    ap.add_argument("--report", action="store_true",
                    help="print counts, conflicts and unquoted ids")
    args = ap.parse_args()

    if not os.path.isdir(args.docs):
        print("documents folder not found: %s" % args.docs, file=sys.stderr)
        return 2
    quotes = harvest(args.docs)
    chosen, conflicts = choose(quotes)
    existing = read_resource(args.out)
    text = render(chosen, existing)

    if args.report:
        report(chosen, conflicts, args.docs)
        return 0
    outputs = {args.out: text}
    for name, content in render_units().items():
        outputs[os.path.join(args.units, name)] = content
    stale = []
    for path, content in outputs.items():
        current = None
        if os.path.exists(path):
            with open(path, encoding="utf-8", newline="") as f:
                current = f.read()
        if current != content:
            stale.append(path)
            if not args.check:
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8", newline="\n") as f:
                    f.write(content)
    if args.check:
        for path in stale:
            print("%s is out of date" % path, file=sys.stderr)
        return 1 if stale else 0
    print("%d ids, %d quoted, %d of our own, %d conflicts"
          % (len(unit_ids()), len(chosen), len(unit_ids()) - len(chosen), len(conflicts)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
