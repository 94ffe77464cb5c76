# Writes OUTPUT, a C++ source whose kauri::UserGuideHtml() returns the text of INPUT.
# Run as: cmake -DINPUT=... -DOUTPUT=... -P EmbedText.cmake
file(READ "${INPUT}" text)
set(delimiter "kauri_guide")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw-string delimiter ${delimiter}")
endif()
file(WRITE "${OUTPUT}"
  "// Made from app/help/UserGuide.html by app/help/EmbedText.cmake.\n"
  "#include \"app/UserGuide.h\"\n\n"
  "namespace kauri {\n\n"
  "std::string_view UserGuideHtml() {\n"
  "  static constexpr char kText[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return {kText, sizeof(kText) - 1};\n"
  "}\n\n"
  "}  // namespace kauri\n")
