# The runnable installation under <build>/stage/:
#
#   stage/nrv                the launcher (with the platform runtime beside it)
#   stage/Datos/             nrvshell.exe, every library of the application,
#                            the module packages, and the data directory
#
# Included at the end of the top-level CMakeLists.txt, this file defines the
# target "stage" (part of ALL); run with "cmake -P" it does the staging.
#
# A data directory that already holds tables or "nrv.ini" is never touched:
# only programs and libraries are refreshed. A fresh one is seeded with the
# files of the folders listed in the global property NRV_STAGE_SEED_DIRS
# (other folders append their ready tables and templates there) and with an
# empty "actualiza.ini", so that the first start seals "nrv.ini".

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(_stage_dir ${CMAKE_BINARY_DIR}/stage)
  set(_programs $<TARGET_FILE:nrvshell> $<TARGET_FILE:Tavrel>)
  set(_libraries)
  set(_deps nrvshell Tavrel)
  # Every shared library and loadable module of the layers (nrvfm.bpl among them).
  foreach(dir platform engine report components common data listings app formulation tablecheck launcher host)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
      continue()
    endif()
    get_property(_targets DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${_targets})
      get_target_property(_type ${t} TYPE)
      if(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
        list(APPEND _libraries $<TARGET_FILE:${t}>)
        list(APPEND _deps ${t})
      endif()
    endforeach()
  endforeach()
  set(_launcher $<TARGET_FILE:nrv>)
  list(APPEND _deps nrv)
  set(_platform $<TARGET_FILE:NrvPlatform>)
  get_property(_seeds GLOBAL PROPERTY NRV_STAGE_SEED_DIRS)

  # Lists travel through -D with "|" in place of ";".
  string(REPLACE ";" "|" _programs "${_programs}")
  string(REPLACE ";" "|" _libraries "${_libraries}")
  string(REPLACE ";" "|" _seeds "${_seeds}")
  add_custom_target(stage ALL
    COMMAND ${CMAKE_COMMAND}
      "-DSTAGE_DIR=${_stage_dir}"
      "-DSTAGE_LAUNCHER=${_launcher}"
      "-DSTAGE_PLATFORM=${_platform}"
      "-DSTAGE_PROGRAMS=${_programs}"
      "-DSTAGE_LIBRARIES=${_libraries}"
      "-DSTAGE_SEEDS=${_seeds}"
      -P ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Staging the installation in ${_stage_dir}"
    VERBATIM)
  # The targets that make the seed folders' files.
  get_property(_seed_targets GLOBAL PROPERTY NRV_STAGE_SEED_TARGETS)
  list(APPEND _deps ${_seed_targets})
  if(_deps)
    add_dependencies(stage ${_deps})
  endif()
  # The start-up test runs the staged host.
  add_dependencies(test_app stage)
  return()
endif()

# ---- script mode -----------------------------------------------------------

string(REPLACE "|" ";" STAGE_PROGRAMS "${STAGE_PROGRAMS}")
string(REPLACE "|" ";" STAGE_LIBRARIES "${STAGE_LIBRARIES}")
string(REPLACE "|" ";" STAGE_SEEDS "${STAGE_SEEDS}")
set(_datos ${STAGE_DIR}/Datos)

# Decide before copying anything whether the data directory is fresh.
set(_fresh TRUE)
if(EXISTS ${_datos})
  file(GLOB _held LIST_DIRECTORIES false ${_datos}/*)
  foreach(f ${_held})
    get_filename_component(_name ${f} NAME)
    string(TOLOWER "${_name}" _lname)
    if(_lname STREQUAL "nrv.ini" OR _lname MATCHES "\\.(db|dbf|px|mb)$")
      set(_fresh FALSE)
      break()
    endif()
  endforeach()
endif()

file(MAKE_DIRECTORY ${_datos})

function(stage_copy src dir)
  get_filename_component(_name ${src} NAME)
  file(COPY_FILE ${src} ${dir}/${_name} ONLY_IF_DIFFERENT)
endfunction()

if(STAGE_LAUNCHER)
  stage_copy(${STAGE_LAUNCHER} ${STAGE_DIR})
  if(STAGE_PLATFORM)
    stage_copy(${STAGE_PLATFORM} ${STAGE_DIR})
  endif()
endif()
foreach(f ${STAGE_PROGRAMS} ${STAGE_LIBRARIES})
  stage_copy(${f} ${_datos})
endforeach()

if(_fresh)
  foreach(d ${STAGE_SEEDS})
    file(GLOB _seed_files LIST_DIRECTORIES false ${d}/*)
    foreach(f ${_seed_files})
      stage_copy(${f} ${_datos})
    endforeach()
  endforeach()
  if(NOT EXISTS ${_datos}/nrv.ini AND NOT EXISTS ${_datos}/actualiza.ini)
    file(WRITE ${_datos}/actualiza.ini "")
  endif()
endif()
