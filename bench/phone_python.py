#!/usr/bin/python3
"""The phone-number step's conversion written with python3-phonenumbers, for run_phone_bench.sh.

    phone_python.py IN OUT [REGION]

IN holds one phone field per line (code page 932, CR LF). Each field is read the way the step
reads it (widths, dashes, parentheses, blanks, a leading label, an extension, numbers joined by
"/"), each number parsed and checked, and a field whose numbers are all valid written in the
national form, extensions as " 内線123"; any other field is written unchanged. One process.
"""
import re
import sys
import unicodedata

import phonenumbers

DASHES = dict.fromkeys(map(ord, "\u2010\u2011\u2012\u2013\u2014\u2015\u2043\u2212\u2500\u2501"
                                "\u30fc\ufe58\ufe63\uff70"), "-")
LABEL = re.compile(r"^\s*(?:telephone|phone|tel|fax|mobile|電話番号|携帯電話|電話|携帯|℡|☎)"
                   r"(?![a-z])[.:\s]*", re.IGNORECASE)
EXTENSION = re.compile(r"(内線|extension|ext|#)", re.IGNORECASE)
NUMBER = re.compile(r"^[\s\-.()]*\+?[\d\s\-.()]*$")


def convert(field, region):
    text = unicodedata.normalize("NFKC", field).translate(DASHES)
    if not text.strip():
        return None
    text = LABEL.sub("", text, count=1)
    out = []
    for part in text.split("/"):
        pieces = EXTENSION.split(part, maxsplit=1)
        number = pieces[0]
        extension = "".join(c for c in pieces[2] if c.isdigit()) if len(pieces) == 3 else ""
        if len(pieces) == 3 and (not extension or re.search(r"[^\d\s.:\-()]", pieces[2])):
            return None
        if not NUMBER.match(number) or not re.search(r"\d", number):
            return None
        try:
            parsed = phonenumbers.parse(number, region)
        except phonenumbers.NumberParseException:
            return None
        if not phonenumbers.is_valid_number(parsed):
            return None
        written = phonenumbers.format_number(parsed, phonenumbers.PhoneNumberFormat.NATIONAL)
        out.append(written + (" 内線" + extension if extension else ""))
    return "/".join(out)


def main():
    source, target = sys.argv[1], sys.argv[2]
    region = sys.argv[3] if len(sys.argv) > 3 else "JP"
    with open(source, "rb") as f:
        lines = f.read().split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    written = []
    for line in lines:
        field = line.decode("cp932", errors="surrogateescape")
        result = convert(field, region)
        written.append(line if result is None else result.encode("cp932"))
    with open(target, "wb") as f:
        f.write(b"".join(w + b"\r\n" for w in written))


if __name__ == "__main__":
    main()
