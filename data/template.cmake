# data/schema, data/views, data/seed -> <build>/appdata/data/template/decoration.db (SQLite) and
# the PostgreSQL creation script <build>/appdata/data/template/pgcreate.sql
file(GLOB _kp_schema CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/schema/*.sql)
file(GLOB _kp_views CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/views/*.sql)
file(GLOB _kp_seed CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/seed/*.sql)
list(SORT _kp_schema)
list(SORT _kp_views)
list(SORT _kp_seed)
set(_kp_tpl_dir ${CMAKE_BINARY_DIR}/appdata/data/template)
set(_kp_initmgr ${CMAKE_CURRENT_SOURCE_DIR}/config/sys/initMgr)
add_custom_command(
  OUTPUT ${_kp_tpl_dir}/decoration.db ${_kp_tpl_dir}/pgcreate.sql
  COMMAND mktemplate ${_kp_tpl_dir}/decoration.db ${_kp_tpl_dir}/pgcreate.sql ${_kp_initmgr}
          ${_kp_schema} ${_kp_views} ${_kp_seed}
  DEPENDS mktemplate ${_kp_schema} ${_kp_views} ${_kp_seed} ${_kp_initmgr}
  COMMENT "Building the template database"
  VERBATIM)
add_custom_target(kpTemplateDb ALL DEPENDS ${_kp_tpl_dir}/decoration.db ${_kp_tpl_dir}/pgcreate.sql)
