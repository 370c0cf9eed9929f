-- The billing database as tallyimport reads it, for PostgreSQL: the tables of
-- demo/schema.sql with this engine's own types (timestamp dates, boolean
-- flags, exact numerics). Make the database with encoding UTF8 and
-- the C collation, so names sort by their bytes as in SQLite.
create table customertype (ctcode integer primary key, parentcode integer not null, custtype text);
create table customerdetail (
  ccode integer not null, addcode integer not null, cname text, haddress text, place text,
  city text, state text, pin text, GSTIN text, hphone text, customertype text,
  primary key (ccode, addcode));
create table customer (ccode integer primary key, cname text);
create table unit (unit_code integer primary key, uname text);
create table itemtype (ittypecode integer primary key, ittypename text);
create table partlist (partcode integer primary key, partname text, ucode integer, ptype integer);
create table billingmaster (
  billid integer primary key, billno text, billdt timestamp, ccode integer, addcode integer,
  remarks text, netamt numeric);
create table purchasemaster (
  billid integer primary key, billno text, billdt timestamp, ccode integer, addcode integer,
  remarks text, netamt numeric);
create table billingdetail (
  id integer primary key, billid integer, partcode integer, rate numeric, amt numeric, qty numeric);
create table purchasedetail (
  id integer primary key, billid integer, partcode integer, rate numeric, amt numeric, qty numeric);
create table sundrymaster (
  sm_code integer primary key, BillSundryName text, percentage boolean, type integer);
create table billsundry (
  id integer primary key, billid integer, sm_code integer, status text, CalcAmt numeric, amt numeric);
create table voucher_p (
  trancode integer primary key, trandt timestamp, Narration text, vchno text, vtype text);
create table voucher_c (id integer primary key, trancode integer, ccode integer, dr numeric, cr numeric);
