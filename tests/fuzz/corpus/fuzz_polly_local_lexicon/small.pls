<?xml version="1.0" encoding="UTF-8"?>
<lexicon version="1.0" xmlns="http://www.w3.org/2005/01/pronunciation-lexicon" alphabet="x-sampa" xml:lang="de-DE">
  <lexeme><grapheme>Bach</grapheme><phoneme>bax</phoneme></lexeme>
  <lexeme><grapheme>R&amp;D</grapheme><alias>research and development</alias></lexeme>
</lexicon>
