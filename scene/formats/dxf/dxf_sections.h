#pragma once

// What each section of a DXF drawing may hold at its top level, to tell a
// section named as another (entities under HEADER, a header under
// ENTITIES) from a whole one.

// One of the eight sections a drawing may hold; only TABLES, BLOCKS and
// ENTITIES give the scene anything.
bool IsDxfKnownSection(const char* name);

// Why the code-0 word cannot stand at the top level of the named section,
// as the end of "a <word> in the <section> section, ..."; null when it may.
// Inside a section's TABLE or BLOCK (its own records) anything may. SECTION,
// EOF and ENDSEC end a section and are never asked about.
const char* DxfMisplacedInSection(const char* section, const char* word);

// The record that opens a nested list at a section's top level, and the
// one that closes it ("TABLE", "ENDTAB"); null for sections without.
const char* DxfSectionListStart(const char* section);
const char* DxfSectionListEnd(const char* section);
