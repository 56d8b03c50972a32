# Applies OG_SANITIZE (e.g. "address;undefined" or "thread") to every target built after this point.
if(OG_SANITIZE)
  list(JOIN OG_SANITIZE "," _og_sanitizers)
  add_compile_options(-fsanitize=${_og_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_og_sanitizers})
endif()
