"""Readers of the sequence files that Debian packages ship, for bench/corpora.py.

Every reader takes the text of a file (real_sets.read_text reads plain or gzip-compressed files)
and returns plain Python values; nothing here downloads or writes.

  embl_entries(text)       EMBL flat file -> [Entry(accession, description, sequence, features)]
  swissprot_entries(text)  UniProt/Swiss-Prot flat file -> [Entry(name, description, sequence,
                           features)]
  nexus_matrix(text)       NEXUS DATA/CHARACTERS matrix (sequential or interleaved) -> [(name, row)]
  paml_matrix(text)        PAML sequential alignment (the .nuc files) -> [(name, row)]
  stockholm_matrix(text)   Stockholm alignment -> [(name, row)]
  ungapped(row)            an alignment row without gaps and missing data, upper case

A feature is Feature(key, spans, qualifiers): spans is a list of (start, end) 0-based, end
exclusive, in the order the location gives them (complement() noted as strand -1); qualifiers
maps a name (rpt_family, note, ...) to its joined text.
"""
import collections
import re

Entry = collections.namedtuple("Entry", "name description sequence features")
Feature = collections.namedtuple("Feature", "key spans strand qualifiers text")


def parse_location(text):
    """([(start, end)] 0-based end exclusive, strand) of an EMBL/GenBank location; None for a
    location on another entry (a remote accession:) or one without ranges."""
    if ":" in text:
        return None
    spans = []
    for match in re.finditer(r"<?(\d+)(?:\.\.>?(\d+))?", text):
        a = int(match.group(1))
        b = int(match.group(2) or a)
        spans.append((a - 1, b))
    if not spans:
        return None
    return spans, -1 if text.startswith("complement") else 1


def feature_table(lines, prefix):
    """Features of the lines of a feature table whose lines start with prefix ('FT   ')."""
    features, key, location, qualifiers, current = [], None, "", {}, None

    def close():
        if key is not None:
            parsed = parse_location(location)
            if parsed:
                texts = {k: " ".join(v).strip('"') for k, v in qualifiers.items()}
                features.append(Feature(key, parsed[0], parsed[1], texts, location))

    for line in lines:
        body = line[len(prefix):]
        if body[:1].strip():  # a new feature key
            close()
            key, location, qualifiers, current = body.split()[0], "".join(body.split()[1:]), {}, None
        elif body.strip().startswith("/"):
            name, _, value = body.strip()[1:].partition("=")
            qualifiers.setdefault(name, []).append(value)
            current = name
        elif current is None:
            location += body.strip()
        else:
            qualifiers[current].append(body.strip())
    close()
    return features


def embl_entries(text):
    """The entries of an EMBL flat file with their features (sequence upper-cased)."""
    out = []
    for block in text.split("\n//"):
        lines = block.strip("\n").splitlines()
        ids = [line for line in lines if line.startswith("AC ")]
        if not ids:
            continue
        accession = ids[0].split()[1].rstrip(";")
        description = " ".join(line[5:].strip() for line in lines if line.startswith("DE "))
        ft = [line for line in lines if line.startswith("FT ")]
        sequence, inside = [], False
        for line in lines:
            if line.startswith("SQ "):
                inside = True
            elif inside:
                sequence.append(re.sub("[^A-Za-z]", "", line))
        out.append(Entry(accession, description, "".join(sequence).upper(), feature_table(ft, "FT   ")))
    return out


def swissprot_entries(text):
    """The entries of a Swiss-Prot flat file: name (ID), description, sequence and features as
    Feature(key, [(start, end)], 1, {"note": text}); positions of the old (FT KEY FROM TO NOTE)
    and the new (FT KEY FROM..TO, /note=) layouts alike, a fuzzy end (<, >, ?) dropped."""
    out = []
    for block in text.split("\n//"):
        lines = block.strip("\n").splitlines()
        ids = [line for line in lines if line.startswith("ID ")]
        if not ids:
            continue
        name = ids[0].split()[1]
        description = " ".join(line[5:].strip() for line in lines if line.startswith("DE "))
        features = []
        for line in lines:
            if not line.startswith("FT "):
                continue
            body = line[5:]
            if body[:1].strip():
                fields = body.split(None, 3)
                if len(fields) >= 3 and re.fullmatch(r"\d+", fields[1]) and re.fullmatch(r"\d+", fields[2]):
                    a, b, note = int(fields[1]), int(fields[2]), fields[3] if len(fields) > 3 else ""
                    features.append(Feature(fields[0], [(a - 1, b)], 1, {"note": note.strip()}, line))
                elif len(fields) >= 2 and re.fullmatch(r"\d+\.\.\d+", fields[1]):
                    a, b = map(int, fields[1].split(".."))
                    features.append(Feature(fields[0], [(a - 1, b)], 1, {"note": ""}, line))
                else:
                    features.append(None)  # a fuzzy or single position: not used
            elif features and features[-1] is not None:
                extra = body.strip()
                note = features[-1].qualifiers["note"]
                if extra.startswith("/note="):
                    note = extra[6:].strip('"')
                elif not extra.startswith("/"):
                    note = (note + " " + extra.strip('"')).strip()
                features[-1] = features[-1]._replace(qualifiers={"note": note})
        sequence, inside = [], False
        for line in lines:
            if line.startswith("SQ "):
                inside = True
            elif inside:
                sequence.append(re.sub("[^A-Za-z]", "", line))
        out.append(Entry(name, description, "".join(sequence).upper(), [f for f in features if f]))
    return out


def nexus_matrix(text):
    """[(name, row)] of the MATRIX of a NEXUS file; rows of an interleaved matrix joined."""
    match = re.search(r"\bmatrix\b(.*?);", text, re.I | re.S)
    if not match:
        return []
    body = re.sub(r"\[.*?\]", "", match.group(1), flags=re.S)
    rows = collections.OrderedDict()
    for line in body.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        name = fields[0].strip("'")
        rows[name] = rows.get(name, "") + "".join(fields[1:])
    return list(rows.items())


def paml_matrix(text):
    """[(name, row)] of a PAML sequential alignment (a line 'N L', then each name at the start
    of a line, its letters after two blanks or on the lines below); '.' stands for the first
    row's letter."""
    lines = text.splitlines()
    count, length = map(int, lines[0].split()[:2])
    names, rows = [], []
    for line in lines[1:]:
        if not line.strip():
            continue
        if not rows or len(rows[-1]) >= length:
            if len(rows) == count:
                break
            name, rest = (re.split(r"\s{2,}", line.strip(), maxsplit=1) + [""])[:2]
            names.append(name)
            rows.append(re.sub(r"[^A-Za-z.?-]", "", rest))
        else:
            rows[-1] += re.sub(r"[^A-Za-z.?-]", "", line)
    rows = [r[:length] for r in rows]
    if rows:
        rows = [rows[0]] + ["".join(rows[0][i] if c == "." else c for i, c in enumerate(r)) for r in rows[1:]]
    return list(zip(names, rows))


def stockholm_matrix(text):
    rows = collections.OrderedDict()
    for line in text.splitlines():
        if not line.strip() or line.startswith("#") or line.startswith("//"):
            continue
        name, row = line.split()[:2]
        rows[name] = rows.get(name, "") + row
    return list(rows.items())


def ungapped(row):
    return re.sub(r"[^A-Za-z]", "", row).upper()
