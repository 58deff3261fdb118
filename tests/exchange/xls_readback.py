"""Reads an .xls back with xlrd and prints its sheets as JSON, for the writer's tests."""
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
out = []
for sheet in book.sheets():
    rows = []
    for r in range(sheet.nrows):
        row = []
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_TEXT:
                row.append(cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append(cell.value)
            else:
                row.append(None)
        rows.append(row)
    out.append({"name": sheet.name, "rows": rows})
json.dump(out, sys.stdout, ensure_ascii=False)
