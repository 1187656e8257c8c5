# `lint`: the formatting of every C++ file and qmllint over every QML module; any finding fails it.
find_program(CLANG_FORMAT_PROGRAM NAMES clang-format clang-format-14 REQUIRED)
file(GLOB_RECURSE TOLVIN_FORMATTED_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/shell/*.cpp ${PROJECT_SOURCE_DIR}/shell/*.h
  ${PROJECT_SOURCE_DIR}/interface/*.cpp ${PROJECT_SOURCE_DIR}/interface/*.h
  ${PROJECT_SOURCE_DIR}/devserver/*.cpp ${PROJECT_SOURCE_DIR}/devserver/*.h
  ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
  ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h
  ${PROJECT_SOURCE_DIR}/fuzz/*.cpp)
add_custom_target(lint_format
  COMMAND ${CLANG_FORMAT_PROGRAM} --dry-run --Werror ${TOLVIN_FORMATTED_SOURCES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Checking C++ formatting"
  VERBATIM)
# GCC 12 destroys the temporaries of a co_await operand twice: a closure made there (and what it
# holds, a guarded pointer say) is released one time too many. Callbacks are made before the co_await.
add_custom_target(lint_coawait
  COMMAND ! grep -nE "co_await[^;]*\\[[^]]*\\][[:space:]]*\\(" ${TOLVIN_FORMATTED_SOURCES}
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "Checking that no closure is made inside a co_await operand"
  VERBATIM)
add_custom_target(lint DEPENDS lint_format lint_coawait all_qmllint)
