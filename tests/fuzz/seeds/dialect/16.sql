alter table conf2 add note text(20), amt currency
