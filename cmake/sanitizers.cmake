# Instrumented builds, each in a build tree of its own (./test --asan, ./test --tsan,
# scripts/fuzz): KIVO_SANITIZE is
#   address  AddressSanitizer with UndefinedBehaviorSanitizer and the library's own bounds checks
#   thread   ThreadSanitizer
#   fuzzer   libFuzzer's coverage with ASan and UBSan (clang only); the fuzz targets link the
#            fuzzer itself
# Every failure the sanitizers find ends the process, so that a test cannot pass over one.
set(KIVO_SANITIZE "" CACHE STRING "Sanitizers of this build tree: address, thread, fuzzer or empty")
set_property(CACHE KIVO_SANITIZE PROPERTY STRINGS "" address thread fuzzer)

if(KIVO_SANITIZE STREQUAL "address")
  set(KIVO_SANITIZER_FLAGS -fsanitize=address,undefined)
  # The engine leaves through _Exit, which LeakSanitizer's own check at exit never sees.
  add_compile_definitions(_GLIBCXX_ASSERTIONS KIVO_LEAK_CHECK_AT_EXIT)
elseif(KIVO_SANITIZE STREQUAL "thread")
  set(KIVO_SANITIZER_FLAGS -fsanitize=thread)
elseif(KIVO_SANITIZE STREQUAL "fuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KIVO_SANITIZE=fuzzer needs clang (CXX=clang++-14)")
  endif()
  set(KIVO_SANITIZER_FLAGS -fsanitize=address,undefined)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
elseif(NOT KIVO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KIVO_SANITIZE is address, thread, fuzzer or empty, not '${KIVO_SANITIZE}'")
endif()

if(KIVO_SANITIZER_FLAGS)
  add_compile_options(${KIVO_SANITIZER_FLAGS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(${KIVO_SANITIZER_FLAGS})
  # g++ 12 sees uninitialised members inside libstdc++ (std::regex's std::function) once the
  # sanitizers' checks are inlined: a known false warning that -Werror would make fatal.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()
