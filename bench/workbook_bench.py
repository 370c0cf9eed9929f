#!/usr/bin/env python3
"""The push's memory on workbooks made to exhaust it: makes each workbook
(never kept in the repository: written to the folder given, and made again
only when missing), pushes it with the program to a Tally stand-in on
loopback that answers every import as created, and prints the most memory
the push took (the program and its reading helper, whichever took more),
its time, its exit status, the largest request it sent and the first line
it wrote to its error stream. Not a test: nothing is asserted.

  python3 bench/workbook_bench.py BUILD FOLDER
"""
import http.server
import os
import resource
import subprocess
import sys
import threading
import time
import zipfile

MB = 1 << 20

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
    '</Types>')
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.xml"/></Relationships>')
WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">'
    '<sheets><sheet name="Items" sheetId="1" r:id="rId1"/></sheets></workbook>')
WORKBOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
    'Target="worksheets/sheet1.xml"/>'
    '<Relationship Id="rId2" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" '
    'Target="sharedStrings.xml"/>'
    '<Relationship Id="rId3" '
    'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" '
    'Target="styles.xml"/></Relationships>')
SHEET_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>'
              '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>')
SHEET_TAIL = '</sheetData></worksheet>'


def inline(text):
    return '<c t="inlineStr"><is><t>%s</t></is></c>' % text


def write_xlsx(path, sheet_pieces, shared_pieces=None, styles_pieces=None):
    """An .xlsx whose sheet (shared texts, styles) are the pieces given, each
    written as it comes so that none is held whole."""
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", PACKAGE_RELS)
        z.writestr("xl/workbook.xml", WORKBOOK)
        z.writestr("xl/_rels/workbook.xml.rels", WORKBOOK_RELS)
        for name, pieces in (("xl/worksheets/sheet1.xml", sheet_pieces),
                             ("xl/sharedStrings.xml", shared_pieces),
                             ("xl/styles.xml", styles_pieces)):
            if pieces is None:
                continue
            with z.open(name, "w", force_zip64=True) as member:
                for piece in pieces:
                    member.write(piece.encode())
    os.replace(tmp, path)


def zip_bomb():
    """Two rows of items, then rows of the same cells to 2 GB."""
    yield SHEET_HEAD
    yield '<row>' + inline("Name") + inline("Group") + inline("Unit") + '</row>'
    yield '<row>' + inline("Bolt") + inline("Hardware") + inline("Nos") + '</row>'
    row = '<row>' + inline("Nut") + inline("Hardware") + inline("Nos") + '</row>'
    block = row * (MB // len(row))
    for _ in range(2048):
        yield block
    yield SHEET_TAIL


def huge_cell(size):
    """Row 2's name a cell of `size` bytes."""
    def pieces():
        yield SHEET_HEAD
        yield '<row>' + inline("Name") + inline("Group") + inline("Unit") + '</row>'
        yield '<row><c t="inlineStr"><is><t>'
        block = "A" * MB
        for _ in range(size // MB):
            yield block
        yield '</t></is></c>' + inline("Hardware") + inline("Nos") + '</row>'
        yield SHEET_TAIL
    return pieces()


def million_rows():
    """1,000,000 rows, each item's name its own shared text."""
    rows = 1000000

    def sheet():
        yield SHEET_HEAD
        for r in range(1, rows + 1):
            yield ('<row r="%d"><c r="A%d" t="s"><v>%d</v></c><c r="B%d" t="s"><v>%d</v></c>'
                   '<c r="C%d"><v>%d</v></c></row>' % (r, r, r + 1, r, 0, r, r))
        yield SHEET_TAIL

    def shared():
        yield ('<?xml version="1.0" encoding="UTF-8"?>'
               '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
        yield '<si><t>Hardware</t></si>'
        for r in range(1, rows + 1):
            yield '<si><t>Item %d</t></si>' % r
        yield '</sst>'
    return sheet(), shared()


def full_cells():
    """Rows 1 to 50, each of 10 cells of 100 KB: every cell read is kept to
    its longest."""
    yield SHEET_HEAD
    cell = inline("B" * (100 * 1024))
    for _ in range(50):
        yield '<row>' + cell * 10 + '</row>'
    yield SHEET_TAIL


def two_rows():
    yield SHEET_HEAD
    yield '<row>' + inline("Name") + inline("Group") + inline("Unit") + '</row>'
    yield '<row>' + inline("Bolt") + inline("Hardware") + inline("Nos") + '</row>'
    yield SHEET_TAIL


def many_formats():
    """Styles that list 3,000,000 number formats and as many cell formats."""
    yield '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts>'
    for i in range(3000000):
        yield '<numFmt numFmtId="%d" formatCode="0.00"/>' % (i + 200)
    yield '</numFmts><cellXfs>'
    for i in range(3000000):
        yield '<xf numFmtId="%d"/>' % (i + 200)
    yield '</cellXfs></styleSheet>'


def one_cell_again():
    """Rows 1 and 2, then row 60's first cell, a shared text, 5,000,000 times."""
    yield SHEET_HEAD
    yield '<row r="1">' + inline("Name") + '</row><row r="2">' + inline("Bolt") + inline("Hardware") + inline("Nos") + '</row>'
    yield '<row r="60">'
    cells = ''.join('<c r="A60" t="s"><v>%d</v></c>' % i for i in range(1000))
    for _ in range(5000):
        yield cells
    yield '</row>' + SHEET_TAIL


def shared_texts(n):
    yield ('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">')
    for i in range(n):
        yield '<si><t>T%d</t></si>' % i
    yield '</sst>'


def distinct_names():
    """Before the table, 5,000,000 elements, each of a name of its own."""
    yield ODS_HEAD.replace('<table:table table:name="Items">', '')
    for i in range(5000000):
        yield '<e%d/>' % i
    yield '<table:table table:name="Items"><table:table-row>' + ods_cell("Name") + '</table:table-row>'
    yield '<table:table-row>' + ods_cell("Bolt") + ods_cell("Hardware") + ods_cell("Nos") + '</table:table-row>'
    yield ODS_TAIL


def one_line_csv(path, size):
    with open(path + ".tmp", "w") as f:
        f.write("Name,Group,Unit\n")
        block = "A" * MB
        for _ in range(size // MB):
            f.write(block)
        f.write(",Hardware,Nos")
    os.replace(path + ".tmp", path)


ODS_HEAD = ('<?xml version="1.0" encoding="UTF-8"?>'
            '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
            '<office:body><office:spreadsheet><table:table table:name="Items">')
ODS_TAIL = '</table:table></office:spreadsheet></office:body></office:document-content>'


def ods_cell(text):
    return '<table:table-cell office:value-type="string"><text:p>%s</text:p></table:table-cell>' % text


def write_ods(path, pieces):
    tmp = path + ".tmp"
    with zipfile.ZipFile(tmp, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.spreadsheet")
        with z.open("content.xml", "w", force_zip64=True) as member:
            for piece in pieces:
                member.write(piece.encode())
    os.replace(tmp, path)


def ods_million_rows():
    yield ODS_HEAD
    for r in range(1, 600001):
        yield '<table:table-row>' + ods_cell("Item %d" % r) + ods_cell("Hardware") + ods_cell("Nos") + '</table:table-row>'
    yield ODS_TAIL


# Debian's xlwt, run by the system's Python, writes the .xls workbooks.
XLS_SPARSE = """import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Items')
ws.write(0, 0, 'Name'); ws.write(1, 0, 'Bolt'); ws.write(1, 1, 'Hardware'); ws.write(1, 2, 'Nos')
ws.write(65535, 255, 'x')
wb.save(sys.argv[1])
"""
XLS_TEXTS = """import sys, xlwt
wb = xlwt.Workbook(encoding='utf-8'); ws = wb.add_sheet('Items')
for r in range(65536):
  for c in range(10):
    ws.write(r, c, ('%d-%d ' % (r, c)) * 6)
wb.save(sys.argv[1])
"""


def write_xls(script):
    def write(path):
        subprocess.run(["/usr/bin/python3", "-c", script, path + ".tmp"], check=True)
        os.replace(path + ".tmp", path)
    return write


def make(folder):
    os.makedirs(folder, exist_ok=True)
    books = []

    def book(name, what, writer):
        path = os.path.join(folder, name)
        if not os.path.exists(path):
            writer(path)
        books.append((what, path))

    book("zip-bomb.xlsx", "an .xlsx whose sheet inflates to 2 GB", lambda p: write_xlsx(p, zip_bomb()))
    book("cell-2g.xlsx", "an .xlsx whose row 2 name is one 2 GB cell",
         lambda p: write_xlsx(p, huge_cell(2048 * MB)))
    book("cell-150m.xlsx", "an .xlsx whose row 2 name is one 150 MB cell",
         lambda p: write_xlsx(p, huge_cell(150 * MB)))
    book("million.xlsx", "an .xlsx of 1,000,000 rows", lambda p: write_xlsx(p, *million_rows()))
    book("one-line.csv", "a .csv whose row 2 is one line of 100 MB", lambda p: one_line_csv(p, 100 * MB))
    book("rows.ods", "an .ods of 600,000 rows", lambda p: write_ods(p, ods_million_rows()))
    book("full.xlsx", "an .xlsx whose 500 cells read are 100 KB each", lambda p: write_xlsx(p, full_cells()))
    book("formats.xlsx", "an .xlsx whose styles list 3,000,000 number formats",
         lambda p: write_xlsx(p, two_rows(), None, many_formats()))
    book("again.xlsx", "an .xlsx whose sheet holds cell A60 5,000,000 times",
         lambda p: write_xlsx(p, one_cell_again(), shared_texts(1000)))
    book("names.ods", "an .ods of 5,000,000 elements of distinct names", lambda p: write_ods(p, distinct_names()))
    book("sparse.xls", "an .xls of 6 KB declaring 65,536 x 256 cells", write_xls(XLS_SPARSE))
    book("texts.xls", "an .xls of 44 MB of texts", write_xls(XLS_TEXTS))
    return books


class Tally(http.server.BaseHTTPRequestHandler):
    largest = 0
    REPLY = ("<RESPONSE>\r\n<CREATED>1</CREATED>\r\n<ALTERED>0</ALTERED>\r\n<DELETED>0</DELETED>\r\n"
             "<LASTVCHID>0</LASTVCHID>\r\n<LASTMID>0</LASTMID>\r\n<COMBINED>0</COMBINED>\r\n"
             "<IGNORED>0</IGNORED>\r\n<ERRORS>0</ERRORS>\r\n<CANCELLED>0</CANCELLED>\r\n"
             "<EXCEPTIONS>0</EXCEPTIONS>\r\n</RESPONSE>\r\n").encode()

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        left = n
        while left > 0:
            left -= len(self.rfile.read(min(left, MB)))
        Tally.largest = max(Tally.largest, n)
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(self.REPLY)))
        self.end_headers()
        self.wfile.write(self.REPLY)

    def log_message(self, *args):
        pass


def main():
    build, folder = sys.argv[1], sys.argv[2]
    program = os.path.join(build, "src/app/tallyimport")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Tally)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d" % server.server_address[1]
    print("%-56s %10s %8s %5s %12s  %s" % ("workbook", "peak MB", "s", "exit", "largest req", "first line of errors"))
    for what, path in make(folder):
        Tally.largest = 0
        start = time.monotonic()
        child = subprocess.Popen([program, "push", path, "--url", url],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = child.stderr.read().decode(errors="replace")
        _, status, usage = os.wait4(child.pid, 0)
        seconds = time.monotonic() - start
        # ru_maxrss of wait4: the largest of the program and the helpers it
        # waited for, in KiB.
        first = err.splitlines()[0] if err else ""
        print("%-56s %10.1f %8.2f %5d %12d  %s" % (what, usage.ru_maxrss / 1024, seconds,
                                                    os.waitstatus_to_exitcode(status), Tally.largest,
                                                    first[:150]))
    server.shutdown()


if __name__ == "__main__":
    main()
