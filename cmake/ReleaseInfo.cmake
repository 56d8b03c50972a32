# What the release files say about themselves: the maker, the copyright line of the module's
# about text, the product's name and the package name. The version is the project's own
# (project(... VERSION) in the top CMakeLists.txt); everything below reads it from there.
include_guard(GLOBAL)

set(OG_MAKER "ORVL")
set(OG_COPYRIGHT "Copyright 2023-2026 ORVL")
set(OG_PRODUCT_NAME "Lithara Outer Glow")
set(OG_PACKAGE_NAME "lithara-outer-glow")
set(OG_SUMMARY "Lithara's Outer Glow layer style for Velmora, and a tool for PNG files")
