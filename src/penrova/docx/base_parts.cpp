/*
 * Holds the fixed XML of a small Word package as string constants, with no logic of its own. The
 * parts depend on each other by path: PACKAGE_RELS leads to the main document and the two property
 * parts, DOCUMENT_RELS leads from the document to styles and settings, and CONTENT_TYPES gives
 * each of those five its type. Renaming or adding a part therefore means changing its relationship
 * and its content type together. Document XML picks a style by its styleId, such as "Heading1",
 * not by its display name "heading 1", so the ids in STYLES must stay in step with the text that
 * uses them.
 */
#include "penrova/docx/base_parts.h"

namespace penrova::docx::parts {

// The two Default entries go by file extension, and an Override for an exact part name wins over
// them. So /word/document.xml gets the main document type although "xml" alone would make it plain
// application/xml, and the relationship parts need no entry of their own. Override names start
// with a slash and count from the package root. A further XML part, such as numbering, needs its
// own Override or it is taken for plain XML, and a picture needs an entry for its extension, since
// none here covers image files.
const std::string_view CONTENT_TYPES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(</Types>)";

// These are the relationships of the package itself, so the targets are relative to its root:
// "word/document.xml" is the part CONTENT_TYPES lists as /word/document.xml. Readers find the main
// document through the relationship's Type rather than by a fixed file name, so the Type strings
// matter as much as the targets. The ids need to be unique only within this part, which is why
// rId1 and rId2 can appear again in DOCUMENT_RELS with other meanings.
const std::string_view PACKAGE_RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

// Targets here are relative to the folder of the main document, so "styles.xml" means
// /word/styles.xml, and writing "word/styles.xml" would point to /word/word/styles.xml. Without
// the first relationship Word would not find the style definitions, and headings and tables naming
// them would lose their look. rId1 and rId2 are taken, so a relationship added for a picture or a
// link has to start from rId3 or use another unique id.
const std::string_view DOCUMENT_RELS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

// Tab stops are measured in twentieths of a point, so 720 is 36 points, or half an inch. The
// compatibilityMode setting of 15 makes current versions of Word open the file in their normal
// layout mode; without it they treat the document as an older one and show it in compatibility
// mode. The schema fixes the order of the children of w:settings, so a new setting must go in its
// proper place and not simply at the end.
const std::string_view SETTINGS =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="720"/><w:characterSpacingControl w:val="doNotCompress"/>)"
    R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
    R"(</w:settings>)";

// The space before the closing quote mark of the first two namespace lines belongs to the XML: the
// pieces are joined with nothing between them, and without it two attributes would run together
// and the part would not parse. Only the creator is filled in, with no title or times, so the same
// text serves every document.
const std::string_view CORE_PROPERTIES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">)"
    R"(<dc:creator>Ostrel GradeBook</dc:creator></cp:coreProperties>)";

// The default namespace covers both elements, so they carry no prefix, unlike those in the core
// properties. The application name is the same text as the creator in CORE_PROPERTIES, and a
// change of name has to be made in both places. As in the other complete parts, the XML
// declaration must stay the very first characters of the string, since a parser rejects a space or
// line break before it.
const std::string_view APP_PROPERTIES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">)"
    R"(<Application>Ostrel GradeBook</Application></Properties>)";

// Heading and table styles carry the names Word gives its built-in styles
// ("heading 1", "Light Grid Accent 1"), so Word treats them as its own and
// readers show them under their usual names. The grid style's colours are
// those of Word's Office theme, accent 1.
const std::string_view STYLES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
    R"(<w:rFonts w:ascii="Calibri" w:eastAsia="SimSun" w:hAnsi="Calibri" w:cs="Times New Roman"/>)"
    R"(<w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US" w:eastAsia="zh-CN" w:bidi="ar-SA"/>)"
    R"(</w:rPr></w:rPrDefault>)"
    R"(<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr></w:pPrDefault>)"
    R"(</w:docDefaults>)"

    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>)"

    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">)"
    R"(<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"

    R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
    R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>)"
    R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
    R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
    R"(</w:tblCellMar></w:tblPr></w:style>)"

    R"(<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/>)"
    R"(<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"

    R"(<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="10"/><w:qFormat/>)"
    R"(<w:pPr><w:pBdr><w:bottom w:val="single" w:sz="8" w:space="4" w:color="4F81BD"/></w:pBdr>)"
    R"(<w:spacing w:after="300" w:line="240" w:lineRule="auto"/><w:contextualSpacing/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:color w:val="17365D"/><w:spacing w:val="5"/>)"
    R"(<w:kern w:val="28"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style>)"

    R"(<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="480" w:after="0"/><w:outlineLvl w:val="0"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/><w:color w:val="365F91"/>)"
    R"(<w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>)"

    R"(<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="0"/><w:outlineLvl w:val="1"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/><w:color w:val="4F81BD"/>)"
    R"(<w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr></w:style>)"

    R"(<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/>)"
    R"(<w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/><w:qFormat/>)"
    R"(<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="0"/><w:outlineLvl w:val="2"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/><w:color w:val="4F81BD"/></w:rPr></w:style>)"

    R"(<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/><w:basedOn w:val="TableNormal"/>)"
    R"(<w:uiPriority w:val="59"/><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr></w:style>)"

    R"(<w:style w:type="table" w:styleId="LightGrid-Accent1"><w:name w:val="Light Grid Accent 1"/>)"
    R"(<w:basedOn w:val="TableNormal"/><w:uiPriority w:val="62"/>)"
    R"(<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:tblPr><w:tblStyleRowBandSize w:val="1"/><w:tblStyleColBandSize w:val="1"/><w:tblInd w:w="0" w:type="dxa"/>)"
    R"(<w:tblBorders><w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:insideH w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tblBorders>)"
    R"(<w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/>)"
    R"(<w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr>)"
    R"(<w:tblStylePr w:type="firstRow"><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/></w:rPr><w:tblPr/>)"
    R"(<w:tcPr><w:tcBorders><w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:bottom w:val="single" w:sz="18" w:space="0" w:color="4F81BD"/>)"
    R"(<w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:insideH w:val="nil"/>)"
    R"(<w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tcBorders></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="lastRow"><w:pPr><w:spacing w:before="0" w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>)"
    R"(<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/></w:rPr><w:tblPr/>)"
    R"(<w:tcPr><w:tcBorders><w:top w:val="double" w:sz="6" w:space="0" w:color="4F81BD"/>)"
    R"(<w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:insideH w:val="nil"/>)"
    R"(<w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tcBorders></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="firstCol"><w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/></w:rPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="lastCol"><w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/></w:rPr>)"
    R"(<w:tblPr/><w:tcPr><w:tcBorders><w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tcBorders></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="band1Vert"><w:tblPr/><w:tcPr><w:tcBorders>)"
    R"(<w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(</w:tcBorders><w:shd w:val="clear" w:color="auto" w:fill="D3DFEE"/></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="band1Horz"><w:tblPr/><w:tcPr><w:tcBorders>)"
    R"(<w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tcBorders>)"
    R"(<w:shd w:val="clear" w:color="auto" w:fill="D3DFEE"/></w:tcPr></w:tblStylePr>)"
    R"(<w:tblStylePr w:type="band2Horz"><w:tblPr/><w:tcPr><w:tcBorders>)"
    R"(<w:top w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:left w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:bottom w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/><w:right w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/>)"
    R"(<w:insideV w:val="single" w:sz="8" w:space="0" w:color="4F81BD"/></w:tcBorders></w:tcPr></w:tblStylePr>)"
    R"(</w:style>)"
    R"(</w:styles>)";

// A fragment and not a part: it has no XML declaration and doesn't bind the w prefix, so it must
// be placed inside a document whose root does, as the last child of the body. Measures are
// twentieths of a point, 1440 to the inch: 12240 by 15840 is 8.5 by 11 inches, US Letter upright.
// One-inch margins leave 12240 - 2 * 1440 = 9360, or 6.5 inches, for text, which is the width a
// full-width table has to fit. Header and footer sit 720, half an inch, from the page edge, inside
// the margins.
const std::string_view SECTION_PROPERTIES_PAGE =
    R"(<w:sectPr><w:pgSz w:w="12240" w:h="15840"/>)"
    R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720" w:footer="720" w:gutter="0"/>)"
    R"(<w:cols w:space="720"/></w:sectPr>)";

}  // namespace penrova::docx::parts
