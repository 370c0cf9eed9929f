#!/usr/bin/env python3
"""The day-book run from database servers: the bench database of make_db.py
loaded into the PostgreSQL and MariaDB servers of the tests
(scripts/test-servers.sh, on loopback), and the same run timed side by side,
in turns, from SQLite, from each server directly, and from each server
behind a small TCP proxy on loopback that delays every piece of data by
half a round trip each way (0, 0.5 and 1 ms round trips). Prints the median
time and peak memory of each, and the ratios. Not a test: nothing is
asserted.

  python3 bench/server_bench.py BUILD SQLITE_DB STATE [--repeat N] [--each]

--each adds the runs with --read-each-record (a few queries per bill) from
SQLite and from the servers directly and at a 1 ms round trip.

--direct leaves out the runs through the proxy; --loaded takes the servers
as a run before left them, started and loaded (scripts/test-servers.sh
stop-all STATE stops them).

--against PROGRAM runs every case with another build's tallyimport too, in
the same turns (each turn takes the two in alternating order), and prints
each case's time and peak memory against that program's, the median of the
turns' own ratios; --skip-postgresql leaves out the PostgreSQL cases.

--pairs times only the default reading against --read-each-record, from
SQLite and from each server directly, in turns, and prints the ratio of each
engine's pair; --other-keys gives the servers' billsundry and voucher_c their
keys under other names (the SQLite database is to be made with make_db.py
--other-keys).
"""
import argparse
import asyncio
import os
import resource
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
TABLES = ["customertype", "customerdetail", "customer", "unit", "itemtype", "partlist",
          "billingmaster", "purchasemaster", "billingdetail", "purchasedetail", "sundrymaster",
          "billsundry", "voucher_p", "voucher_c"]


# The keys the per-record queries look up, as make_db.py makes them in SQLite
# (MariaDB indexes no text column without a length: billsundry's is by billid).
INDEXES = """
create index billingmaster_billdt on billingmaster (billdt);
create index purchasemaster_billdt on purchasemaster (billdt);
create index billingdetail_billid on billingdetail (billid);
create index purchasedetail_billid on purchasedetail (billid);
create index billsundry_billid on billsundry (billid);
create index voucher_p_trandt on voucher_p (trandt);
create index voucher_c_trancode on voucher_c (trancode);
"""


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read().strip()


def literal(v):
    if v is None:
        return "NULL"
    text = str(v)
    assert "\\" not in text
    return "'" + text.replace("'", "''") + "'"


def inserts(db):
    """The rows of every table as multi-row inserts, 1000 rows each."""
    src = sqlite3.connect(db)
    for table in TABLES:
        rows = src.execute(f"select * from {table}")
        batch = []
        for row in rows:
            batch.append("(" + ",".join(literal(v) for v in row) + ")")
            if len(batch) == 1000:
                yield f"insert into {table} values {','.join(batch)};\n"
                batch = []
        if batch:
            yield f"insert into {table} values {','.join(batch)};\n"


def load(engine, state, db, name, other_keys=False):
    port = read(os.path.join(state, engine, "port"))
    schema = read(os.path.join(ROOT, "demo", f"schema-{engine}.sql"))
    if other_keys:
        schema += "\nalter table billsundry rename column id to bsid;" \
                  "\nalter table voucher_c rename column id to vcid;"
    if engine == "postgresql":
        psql = [p for p in (f"/usr/lib/postgresql/{v}/bin/psql" for v in os.listdir("/usr/lib/postgresql"))
                if os.path.exists(p)][0]
        base = [psql, "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", port, "-U", "tally"]
        subprocess.run(base + ["-d", "postgres", "-c", f"drop database if exists {name}"], check=True)
        subprocess.run(base + ["-d", "postgres", "-c",
                               f"create database {name} encoding 'UTF8' lc_collate 'C' lc_ctype 'C' "
                               "template template0"], check=True)
        client = base + ["-d", name]
    else:
        base = ["mariadb", "-h", "127.0.0.1", "-P", port, "-u", "tally"]
        subprocess.run(base + ["-e", f"drop database if exists {name}; create database {name} "
                                     "character set utf8mb4 collate utf8mb4_nopad_bin"], check=True)
        client = base + [name]
    p = subprocess.Popen(client, stdin=subprocess.PIPE, text=True)
    p.stdin.write(schema + "\n")
    for statement in inserts(db):
        p.stdin.write(statement)
    p.stdin.write(INDEXES)
    p.stdin.close()
    if p.wait() != 0:
        sys.exit(f"loading {engine} failed")
    if engine == "postgresql":
        subprocess.run(client + ["-c", "vacuum analyze"], check=True)
    else:
        # The tests' server keeps 32 MB of pages; the bench database does not
        # fit, and the lookups of the lines by the bills' key, the plan the
        # optimiser takes once the key has an index, then read a page from
        # the file for most lines (24 s for a day-book that takes 11 s with
        # MariaDB's own 128 MB). The bench runs with MariaDB's own.
        subprocess.run(base + ["-e", "set global innodb_buffer_pool_size=134217728"], check=True)
    return port


class DelayingProxy:
    """Listens on 127.0.0.1 and passes each connection on to the server's
    port, every piece of data held back half a round trip in each direction,
    in order."""

    def __init__(self, target_port, round_trip_ms):
        self.target_port = int(target_port)
        self.delay = round_trip_ms / 2000.0
        self.loop = asyncio.new_event_loop()
        ready = threading.Event()
        self.thread = threading.Thread(target=self._run, args=(ready,), daemon=True)
        self.thread.start()
        ready.wait()

    def _run(self, ready):
        asyncio.set_event_loop(self.loop)
        self.server = self.loop.run_until_complete(
            asyncio.start_server(self._serve, "127.0.0.1", 0))
        self.port = self.server.sockets[0].getsockname()[1]
        ready.set()
        self.loop.run_forever()

    async def _pipe(self, reader, writer):
        queue = asyncio.Queue()

        async def send():
            while True:
                due, data = await queue.get()
                if data is None:
                    break
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                writer.write(data)
                await writer.drain()
            writer.close()

        sender = asyncio.ensure_future(send())
        try:
            while True:
                data = await reader.read(1 << 16)
                if not data:
                    break
                queue.put_nowait((time.monotonic() + self.delay, data))
        except ConnectionError:
            pass
        queue.put_nowait((0, None))
        try:
            await sender
        except ConnectionError:
            pass

    async def _serve(self, client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        await asyncio.gather(self._pipe(client_reader, server_writer),
                             self._pipe(server_reader, client_writer))

    def close(self):
        self.loop.call_soon_threadsafe(self.loop.stop)


def run_once(program, connect, out, each):
    args = [program, "daybook", "--from", "01/04/25", "--to", "31/03/26", "--connect", connect,
            "--out", out]
    if each:
        args.append("--read-each-record")
    start = time.monotonic()
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    elapsed = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) not in (0, 3):
        sys.exit(f"the run failed: {' '.join(args)}")
    return elapsed, usage.ru_maxrss / 1024.0


def pairs(program, engines, repeat):
    """The default reading and the reading per record of each engine, in
    turns: the median time of each and the median of the pairs' ratios."""
    times = {(e, each): [] for e, _ in engines for each in (False, True)}
    ratios = {e: [] for e, _ in engines}
    with tempfile.TemporaryDirectory() as out:
        for r in range(repeat):
            for title, text in engines:
                pair = {}
                # Each in turn goes first, so that neither gains from the
                # other's warming of the caches.
                for each in ((False, True) if r % 2 == 0 else (True, False)):
                    pair[each], _ = run_once(program, text, out, each)
                    times[(title, each)].append(pair[each])
                ratios[title].append(pair[False] / pair[True])
                print(f"  round {r + 1}: {title}: default {pair[False]:.2f} s, "
                      f"each record {pair[True]:.2f} s", flush=True)
    print("\n| engine | default reading | --read-each-record | default / each record (median of pairs) |")
    print("|---|---|---|---|")
    for title, _ in engines:
        print(f"| {title} | {statistics.median(times[(title, False)]):.2f} s | "
              f"{statistics.median(times[(title, True)]):.2f} s | "
              f"{statistics.median(ratios[title]):.2f}x ({sum(x < 1 for x in ratios[title])} "
              f"of {len(ratios[title])} pairs faster) |")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("db")
    ap.add_argument("state")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--each", action="store_true")
    ap.add_argument("--pairs", action="store_true")
    ap.add_argument("--other-keys", action="store_true")
    ap.add_argument("--direct", action="store_true")
    ap.add_argument("--loaded", action="store_true")
    ap.add_argument("--against")
    ap.add_argument("--skip-postgresql", action="store_true")
    a = ap.parse_args()
    program = os.path.join(a.build, "src", "app", "tallyimport")
    if a.loaded:
        ports = {e: read(os.path.join(a.state, e, "port")) for e in ("postgresql", "mariadb")
                 if not (a.skip_postgresql and e == "postgresql")}
    else:
        subprocess.run(["bash", os.path.join(ROOT, "scripts", "test-servers.sh"), "start-all",
                        a.state], check=True, stdout=subprocess.DEVNULL)
        print("loading the servers...", flush=True)
        ports = {e: load(e, a.state, a.db, "bench", a.other_keys)
                 for e in ("postgresql", "mariadb") if not (a.skip_postgresql and e == "postgresql")}

    def server_text(engine, port):
        text = read(os.path.join(a.state, engine, "connect"))
        text = text.replace(f"Port={ports[engine]}", f"Port={port}")
        return text + ";Database=bench"

    if a.pairs:
        pairs(program, [("SQLite", f"Driver=SQLite3;Database={os.path.abspath(a.db)}"),
                        ("PostgreSQL", server_text("postgresql", ports["postgresql"])),
                        ("MariaDB", server_text("mariadb", ports["mariadb"]))], a.repeat)
        return

    proxies = []
    cases = [("SQLite", f"Driver=SQLite3;Database={os.path.abspath(a.db)}", False)]
    for engine, title in (("postgresql", "PostgreSQL"), ("mariadb", "MariaDB")):
        if a.skip_postgresql and engine == "postgresql":
            continue
        cases.append((f"{title} direct", server_text(engine, ports[engine]), False))
        for rtt in (() if a.direct else (0, 0.5, 1)):
            proxy = DelayingProxy(ports[engine], rtt)
            proxies.append(proxy)
            cases.append((f"{title} proxy {rtt} ms", server_text(engine, proxy.port), False))
    if a.each:
        cases.append(("SQLite each record", cases[0][1], True))
        for title, text, _ in list(cases):
            if title.endswith("direct") or title.endswith("proxy 1 ms"):
                cases.append((title + " each record", text, True))

    programs = [("", program)] + ([(" (against)", a.against)] if a.against else [])
    times = {c[0] + tag: [] for c in cases for tag, _ in programs}
    memory = {c[0] + tag: [] for c in cases for tag, _ in programs}
    with tempfile.TemporaryDirectory() as out:
        for r in range(a.repeat):
            for title, text, each in cases:
                for tag, prog in (programs if r % 2 == 0 else programs[::-1]):
                    t, m = run_once(prog, text, out, each)
                    times[title + tag].append(t)
                    memory[title + tag].append(m)
                    print(f"  round {r + 1}: {title}{tag}: {t:.2f} s, {m:.0f} MiB", flush=True)
    for p in proxies:
        p.close()

    if a.against:
        print(f"\n| run | median time | peak memory | against {a.against}: time (median of the "
              "turns' ratios) | peak memory |")
        print("|---|---|---|---|---|")
        for title, _, _ in cases:
            ours, theirs = times[title], times[title + " (against)"]
            ratio = statistics.median(x / y for x, y in zip(ours, theirs))
            print(f"| {title} | {statistics.median(ours):.2f} s | {max(memory[title]):.0f} MiB | "
                  f"{ratio:.2f}x ({statistics.median(theirs):.2f} s) | "
                  f"{max(memory[title + ' (against)']):.0f} MiB |")

    med = {k: statistics.median(v) for k, v in times.items()}
    print("\n| run | median time | peak memory | against SQLite |")
    print("|---|---|---|---|")
    for title, _, _ in cases:
        print(f"| {title} | {med[title]:.2f} s | {max(memory[title]):.0f} MiB | "
              f"{med[title] / med['SQLite']:.2f}x |")
    print()
    for title in ("PostgreSQL", "MariaDB"):
        if title + " direct" not in times:
            continue
        if a.direct:
            for tag, _ in programs:
                ratios = sorted(t / s for t, s in zip(times[title + " direct" + tag],
                                                      times["SQLite" + tag]))
                print(f"{title}{tag}: direct / SQLite "
                      f"{med[title + ' direct' + tag] / med['SQLite' + tag]:.2f}x "
                      f"(the turns' own: {', '.join(f'{x:.2f}' for x in ratios)})")
            continue
        print(f"{title}: direct / SQLite {med[title + ' direct'] / med['SQLite']:.2f}x; "
              f"1 ms / 0 ms through the proxy "
              f"{med[title + ' proxy 1 ms'] / med[title + ' proxy 0 ms']:.2f}x; "
              f"0.5 ms / 0 ms {med[title + ' proxy 0.5 ms'] / med[title + ' proxy 0 ms']:.2f}x")


if __name__ == "__main__":
    main()
