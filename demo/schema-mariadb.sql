-- The billing database as tallyimport reads it, for MariaDB: the tables of
-- demo/schema.sql with this engine's own types (datetime dates, smallint
-- flags, decimal amounts). Make the database with utf8mb4 and the
-- collation utf8mb4_nopad_bin, so names sort by their bytes as in SQLite and
-- a trailing blank is not ignored.
create table customertype (ctcode integer primary key, parentcode integer not null, custtype text);
create table customerdetail (
  ccode integer not null, addcode integer not null, cname text, haddress longtext, place text,
  city text, state text, pin text, GSTIN text, hphone text, customertype text,
  primary key (ccode, addcode));
create table customer (ccode integer primary key, cname text);
create table unit (unit_code integer primary key, uname text);
create table itemtype (ittypecode integer primary key, ittypename text);
create table partlist (partcode integer primary key, partname text, ucode integer, ptype integer);
create table billingmaster (
  billid integer primary key, billno text, billdt datetime, ccode integer, addcode integer,
  remarks text, netamt decimal(19,6));
create table purchasemaster (
  billid integer primary key, billno text, billdt datetime, ccode integer, addcode integer,
  remarks text, netamt decimal(19,6));
create table billingdetail (
  id integer primary key, billid integer, partcode integer, rate decimal(19,6),
  amt decimal(19,6), qty decimal(19,6));
create table purchasedetail (
  id integer primary key, billid integer, partcode integer, rate decimal(19,6),
  amt decimal(19,6), qty decimal(19,6));
create table sundrymaster (
  sm_code integer primary key, BillSundryName text, percentage smallint, type integer);
create table billsundry (
  id integer primary key, billid integer, sm_code integer, status text, CalcAmt decimal(19,6),
  amt decimal(19,6));
create table voucher_p (
  trancode integer primary key, trandt datetime, Narration text, vchno text, vtype text);
create table voucher_c (
  id integer primary key, trancode integer, ccode integer, dr decimal(19,6), cr decimal(19,6));
