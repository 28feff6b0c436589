# Run with cmake -DRYN_SOURCE_DIR=... -DRYN_LINKS_FILE=... -P: the layer rule flags upward links, and the build's
# libraries (as configured) link only downward.
include(${RYN_SOURCE_DIR}/cmake/RynLayers.cmake)

set(failures "")
# <library> <linked> <whether it is allowed>
set(cases
    "ryn_type ryn_gl yes"
    "ryn_type ryn_library no"
    "ryn_base ryn_type yes"
    "ryn_base ryn_node no"
    "ryn_library ryn_type yes"
    "ryn_node ryn_library yes"
    "ryn_gl ryn_heap yes"
    "ryn_heap ryn_gl no"
    "ryn_dispatch ryn_dispatch no"
    "ryn-composition ryn_node yes"
    "ryn_runner_cli ryn_gl yes"
    "ryn_runner_cli ryn_runner_client yes"
    "ryn_runner_client ryn_runner_cli no"
    "ryn_runner_client ryn_base no"
    "ryn_node ryn_runner_client no"
    "ryn_type PkgConfig::GL yes")
foreach(case ${cases})
  separate_arguments(parts UNIX_COMMAND "${case}")
  list(GET parts 0 library)
  list(GET parts 1 linked)
  list(GET parts 2 allowed)
  ryn_layer_violations(violations ${library} ${linked})
  if(allowed STREQUAL "yes" AND violations)
    string(APPEND failures "${library} -> ${linked} should be allowed: ${violations}\n")
  elseif(allowed STREQUAL "no" AND NOT violations)
    string(APPEND failures "${library} -> ${linked} should be refused\n")
  endif()
endforeach()

include(${RYN_LINKS_FILE})
set(checked 0)
foreach(library ${RYN_LAYERS} ${RYN_APART_LAYERS})
  if(DEFINED RYN_LINKS_${library})
    math(EXPR checked "${checked} + 1")
    ryn_layer_violations(violations ${library} ${RYN_LINKS_${library}})
    string(APPEND failures "${violations}")
  endif()
endforeach()
if(checked LESS 8)
  string(APPEND failures "only ${checked} libraries recorded in ${RYN_LINKS_FILE}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${checked} libraries link only downward")
