#!/bin/sh
# The headers comment with plain // lines; Doxygen reads them as documentation
# of what follows (a line comment after a member documents that member).
# Section rulers ("// ---- Point operations ----") document nothing and go.
exec sed -e 's|^[[:space:]]*//[[:space:]]*-\{3,\}.*$||' \
         -e 's|^\([[:space:]]*\)//\([^/!]\)|\1///\2|' \
         -e 's|^\([[:space:]]*\)//$|\1///|' \
         -e 's|\([;,{]\)[[:space:]]*//[[:space:]]\(.*\)$|\1 ///< \2|' "$1"
