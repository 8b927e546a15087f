# nrv_library_exports(<target> <base> <folder>)
# Gives <target> the export header <build>/include/<folder>/<base>_export.h,
# included as "<folder>/<base>_export.h", with the macro <BASE>_EXPORT.
# A shared library is built with hidden visibility: only what carries the
# macro is in its dynamic symbol table. A static or object build of the same
# sources (the fuzz trees) defines <BASE>_STATIC_DEFINE, where the macro
# expands to nothing and visibility stays the default.
include(GenerateExportHeader)

function(nrv_library_exports target base folder)
  set(_dir ${CMAKE_BINARY_DIR}/include)
  generate_export_header(${target} BASE_NAME ${base}
    EXPORT_FILE_NAME ${_dir}/${folder}/${base}_export.h)
  target_include_directories(${target} PUBLIC ${_dir})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "SHARED_LIBRARY")
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  else()
    string(TOUPPER ${base} _upper)
    target_compile_definitions(${target} PUBLIC ${_upper}_STATIC_DEFINE)
  endif()
endfunction()
