<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by hand after the examples of the W3C Pronunciation Lexicon Specification 1.0:
     a schema location, metadata, several graphemes for one pronunciation, an alias, several
     pronunciations with a preferred one, an example sentence and comments between lexemes. -->
<lexicon version="1.0"
      xmlns="http://www.w3.org/2005/01/pronunciation-lexicon"
      xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
      xsi:schemaLocation="http://www.w3.org/2005/01/pronunciation-lexicon
        http://www.w3.org/TR/2007/CR-pronunciation-lexicon-20071212/pls.xsd"
      alphabet="ipa" xml:lang="en-US">
  <meta name="author" content="Jane Doe"/>
  <metadata>
    <rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"
             xmlns:dc="http://purl.org/dc/elements/1.1/">
      <rdf:Description rdf:about="" dc:title="Pronunciation lexicon of a speech script"/>
    </rdf:RDF>
  </metadata>
  <lexeme>
    <grapheme>tomato</grapheme>
    <phoneme>təmei̥ɾou̥</phoneme>
    <!-- the IPA string is "t&#x0259;mei&#x0325;&#x027E;ou&#x0325;" -->
  </lexeme>
  <lexeme>
    <grapheme>judgment</grapheme>
    <grapheme>judgement</grapheme>
    <phoneme>ˈdʒʌdʒ.mənt</phoneme>
  </lexeme>
  <lexeme>
    <grapheme>W3C</grapheme>
    <alias>World Wide Web Consortium</alias>
  </lexeme>
  <lexeme>
    <grapheme>Newton</grapheme>
    <phoneme>ˈnjuːtən</phoneme>
    <phoneme prefer="true">ˈnuːtn̩</phoneme>
  </lexeme>
  <lexeme>
    <grapheme>lead</grapheme>
    <phoneme>led</phoneme>
    <example>My feet were as heavy as lead.</example>
  </lexeme>
  <lexeme>
    <grapheme>Fish &amp; Chips</grapheme>
    <alias>fish and chips</alias>
  </lexeme>
</lexicon>
