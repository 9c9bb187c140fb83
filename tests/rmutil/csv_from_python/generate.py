#!/usr/bin/env python3
"""Writes the CSV files that rmutil's tests import, as Python's csv module
writes them: with and without a byte-order mark, every quoting style that
matters, and each of the three line ends. Run it here to write them again."""
import csv

HEADER = ["CustNo", "Name", "AbbrevName", "Address1", "Address2", "City", "State", "Zip", "CreditCode"]
# A field holds no line break (import refuses control characters), so each row
# is one line; the line ends still differ from file to file.
ROWS = [
    ["42", 'Müller, "Hans"', "müll", "Line one, line two", "", "Zürich", "zh", "8001", 1],
    [7, " leading blank", "acme", "", "", "", "", "", 2],
    ["* 3", "temporary", "temp", "", "", "", "", "", ""],
]
# On line 5 whatever the line ends: the customer number of the first row again.
DUPLICATE = [42, "again", "", "", "", "", "", "", ""]

VARIANTS = {
    "bom_quote_all_crlf": ("utf-8-sig", csv.QUOTE_ALL, "\r\n"),
    "bom_quote_nonnumeric_cr": ("utf-8-sig", csv.QUOTE_NONNUMERIC, "\r"),
    "bom_quote_all_cr": ("utf-8-sig", csv.QUOTE_ALL, "\r"),
    # QUOTE_MINIMAL quotes a line break only when the line end holds it, so
    # with "\r" it would leave the LF of a field bare: not CSV any reader takes.
    "plain_quote_minimal_lf": ("utf-8", csv.QUOTE_MINIMAL, "\n"),
}


def write(name, encoding, quoting, ending, rows):
    with open(name, "w", encoding=encoding, newline="") as f:
        writer = csv.writer(f, quoting=quoting, lineterminator=ending)
        writer.writerow(HEADER)
        writer.writerows(rows)


for stem, (encoding, quoting, ending) in VARIANTS.items():
    write(stem + ".csv", encoding, quoting, ending, ROWS)
    write(stem + "_duplicate.csv", encoding, quoting, ending, ROWS + [DUPLICATE])
# Saved as UTF-16, with its byte-order mark and without.
write("utf16.csv", "utf-16", csv.QUOTE_MINIMAL, "\r\n", ROWS)
write("utf16le_no_bom.csv", "utf-16-le", csv.QUOTE_MINIMAL, "\r\n", ROWS)
