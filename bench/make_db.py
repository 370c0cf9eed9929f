#!/usr/bin/env python3
"""Makes a large SQLite database of the billing schema (demo/schema.sql) for
the benchmarks: sales and purchase bills with their lines and sundries,
receipts, payments and journals, customers and parts. The same arguments
always give the same database.

  python3 bench/make_db.py OUT.db --sales 10000 --purchases 2500 \
      --lines 5 --sundries 3 --vouchers 0 --customers 1000 --parts 1000

The bills and vouchers are spread over the year from 01/04/25 to 31/03/26, so
the day-book range 01/04/25 to 31/03/26 holds all of them.
"""
import argparse
import datetime
import os
import random
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
SCHEMA = os.path.join(HERE, "..", "demo", "schema.sql")
FIRST_DAY = datetime.date(2025, 4, 1)
DAYS = 365

# Tax, discount, freight and the two round-offs, as a small trader keeps them.
# A bill with n sundries has the first n of them.
SUNDRIES = [
    (1, "CGST", 1, 1),
    (2, "SGST", 1, 1),
    (3, "Rounded Off(+)", 0, 1),
    (4, "Discount", 0, 2),
    (5, "Freight & Cartage", 0, 1),
    (6, "IGST", 1, 1),
    (7, "Rounded Off(-)", 0, 2),
]
UNITS = [(1, "Nos"), (2, "Kg"), (3, "Ltr"), (4, "Box"), (5, "Mtr"), (6, "(None)")]
STATES = ["Maharashtra", "Gujarat", "Karnataka", "Goa", "Telangana", "Kerala"]


# The keys that the program does not read, under other names.
OTHER_KEYS = """
    alter table billsundry rename column id to bsid;
    alter table voucher_c rename column id to vcid;
"""

CODE36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def gstin(n):
    """A well-formed GSTIN of Maharashtra for customer n, with its check character."""
    letters = "".join(CODE36[10 + (n // 26 ** k) % 26] for k in range(5))
    body = f"27{letters}{n % 10000:04d}{CODE36[10 + n % 26]}1Z"
    total = 0
    for i, ch in enumerate(body):
        product = CODE36.index(ch) * (1 if i % 2 == 0 else 2)
        total += product // 36 + product % 36
    return body + CODE36[(36 - total % 36) % 36]


def date_text(rng):
    return (FIRST_DAY + datetime.timedelta(days=rng.randrange(DAYS))).strftime("%Y-%m-%d 00:00:00")


def bills(db, rng, table, detail, status, prefix, count, lines, sundries, customers, parts,
          first_detail, first_sundry):
    detail_id, sundry_id = first_detail, first_sundry
    for billid in range(1, count + 1):
        total = 0.0
        line_rows = []
        for _ in range(lines):
            qty = rng.choice([1, 2, 2.5, 3, 5, 10, 12])
            rate = round(rng.uniform(5, 900), 2)
            amt = round(qty * rate, 2)
            total += amt
            line_rows.append((detail_id, billid, rng.randint(1, parts), rate, amt, qty))
            detail_id += 1
        db.executemany(f"insert into {detail} values (?,?,?,?,?,?)", line_rows)
        # Taxes of 9%, a discount and freight; a round-off makes the net
        # amount whole, so the voucher balances.
        sundry_rows = []
        net = total
        for k in range(sundries):
            sm = SUNDRIES[k % len(SUNDRIES)]
            name, percentage, kind = sm[1], sm[2], sm[3]
            if percentage:
                calc = round(total * 0.09, 2)
            elif name.startswith("Rounded Off"):
                calc = 0.0  # set below
            else:
                calc = round(rng.uniform(1, 50), 2)
            net += calc if kind == 1 else -calc
            sundry_rows.append([sundry_id, billid, sm[0], status, calc, 9 if percentage else 0])
            sundry_id += 1
        for row in sundry_rows:
            sm = SUNDRIES[row[2] - 1]
            if sm[1].startswith("Rounded Off"):
                off = round(round(net) - net, 2)
                row[4] = off if sm[3] == 1 else -off
                net += off
                break
        db.executemany("insert into billsundry values (?,?,?,?,?,?)", sundry_rows)
        db.execute(f"insert into {table} values (?,?,?,?,?,?,?)",
                   (billid, f"{prefix}/{billid:06d}", date_text(rng), rng.randint(1, customers), 1,
                    f"Order {billid}" if billid % 4 else None, round(net, 2)))
    return detail_id, sundry_id


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out")
    p.add_argument("--sales", type=int, default=10000, help="sales bills")
    p.add_argument("--purchases", type=int, default=None, help="purchase bills (default: a quarter of the sales)")
    p.add_argument("--lines", type=int, default=5, help="lines per bill")
    p.add_argument("--sundries", type=int, default=3, help="sundries per bill")
    p.add_argument("--vouchers", type=int, default=0,
                   help="receipts, payments and journals in turn, two ledger lines each")
    p.add_argument("--customers", type=int, default=1000)
    p.add_argument("--parts", type=int, default=1000)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--other-keys", action="store_true",
                   help="keys of billsundry and voucher_c named bsid and vcid, as a user's may be")
    a = p.parse_args()
    purchases = a.sales // 4 if a.purchases is None else a.purchases

    if os.path.exists(a.out):
        os.remove(a.out)
    rng = random.Random(a.seed)
    db = sqlite3.connect(a.out)
    db.execute("pragma journal_mode=off")
    db.execute("pragma synchronous=off")
    with open(SCHEMA) as f:
        db.executescript(f.read())
    if a.other_keys:
        db.executescript(OTHER_KEYS)

    db.executemany("insert into customertype values (?,?,?)", [
        (-1, 0, "Sundry Debtors"), (-2, 0, "Sundry Creditors"), (-3, -1, "Retail Customers"),
        (-4, -2, "Local Suppliers"), (1, -1, "Wholesale Customers"), (2, 1, "City Dealers")])
    types = ["Retail Customers", "Wholesale Customers", "City Dealers", "Local Suppliers"]
    db.executemany("insert into customerdetail values (?,?,?,?,?,?,?,?,?,?,?)", (
        (c, 1, f"Customer {c} & Co", f"{c} Station Road", "Market Yard", "Pune",
         STATES[c % len(STATES)], f"{411000 + c % 999}", gstin(c),
         f"020-{c:08d}", types[c % len(types)]) for c in range(1, a.customers + 1)))
    db.execute("insert into customer select ccode, cname from customerdetail")
    accounts = a.customers + 1
    db.executemany("insert into customer values (?,?)", [
        (accounts, "Cash"), (accounts + 1, "HDFC Bank Current A/c"), (accounts + 2, "Office Rent"),
        (accounts + 3, "Salaries")])
    db.executemany("insert into unit values (?,?)", UNITS)
    db.executemany("insert into itemtype values (?,?)", [(t, f"Item Group {t}") for t in range(1, 11)])
    db.executemany("insert into partlist values (?,?,?,?)", (
        (p_, f"Part {p_} \"Std\"", 1 + p_ % len(UNITS), 1 + p_ % 10) for p_ in range(1, a.parts + 1)))
    db.executemany("insert into sundrymaster values (?,?,?,?)", SUNDRIES)

    d, s = bills(db, rng, "billingmaster", "billingdetail", "S", "INV", a.sales, a.lines,
                 a.sundries, a.customers, a.parts, 1, 1)
    bills(db, rng, "purchasemaster", "purchasedetail", "P", "PB", purchases, a.lines, a.sundries,
          a.customers, a.parts, 1, s)

    kinds = ["Receipt", "Payment", "Journal"]
    ledger_id = 1
    for t in range(1, a.vouchers + 1):
        kind = kinds[(t - 1) % 3]
        amount = round(rng.uniform(100, 50000), 2)
        db.execute("insert into voucher_p values (?,?,?,?,?)",
                   (t, date_text(rng), f"{kind} {t}", f"{kind[0]}-{t:06d}", kind))
        db.executemany("insert into voucher_c values (?,?,?,?,?)", [
            (ledger_id, t, accounts + t % 4, amount, 0),
            (ledger_id + 1, t, rng.randint(1, a.customers), 0, amount)])
        ledger_id += 2

    # The keys the per-record queries look up, as a real database has them.
    db.executescript("""
        create index billingmaster_billdt on billingmaster (billdt);
        create index purchasemaster_billdt on purchasemaster (billdt);
        create index billingdetail_billid on billingdetail (billid);
        create index purchasedetail_billid on purchasedetail (billid);
        create index billsundry_billid on billsundry (billid, status);
        create index voucher_p_trandt on voucher_p (trandt);
        create index voucher_c_trancode on voucher_c (trancode);
    """)
    db.commit()
    db.execute("analyze")
    db.commit()
    db.close()
    print(f"{a.out}: {a.sales} sales and {purchases} purchase bills ({a.lines} lines, "
          f"{a.sundries} sundries each), {a.vouchers} vouchers, {a.customers} customers, {a.parts} parts")


if __name__ == "__main__":
    main()
