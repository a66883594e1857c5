# What JUCE 7.0.5's LV2 generator leaves out of the plug-in's description, added to
# the dsp.ttl it has just written: the licence (doap:license, which hosts and LV2
# catalogues read) and a mailto: address for the maintainer (JUCE writes the bare
# address, which Turtle reads as a file next to the bundle).
#   cmake -DTTL=.../Orvane.lv2/dsp.ttl -DURI=https://... -P Lv2Description.cmake
file(READ "${TTL}" text)
string(REGEX REPLACE "foaf:mbox <([^:>]+@[^>]+)>" "foaf:mbox <mailto:\\1>" text "${text}")
string(FIND "${text}" "doap:license" present)
if(present EQUAL -1)
    string(APPEND text "\n<${URI}>\n\tdoap:license <http://usefulinc.com/doap/licenses/gpl> .\n")
endif()
file(WRITE "${TTL}" "${text}")
