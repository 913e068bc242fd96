#!/bin/sh
# The headers comment with plain // lines; Doxygen reads them as documentation
# of what follows (a line comment after a member documents that member).
exec sed -e 's|^\([[:space:]]*\)//\([^/!]\)|\1///\2|' \
         -e 's|^\([[:space:]]*\)//$|\1///|' \
         -e 's|\([;,{]\)[[:space:]]*//[[:space:]]\(.*\)$|\1 ///< \2|' "$1"
