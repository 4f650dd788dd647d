select 1e5true, １２ from t
