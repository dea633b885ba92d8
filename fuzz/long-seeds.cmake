# Writes the long seeds of the mail and text targets into OUT/<target>/: a long mailbox, a long header
# and long texts, each over 256 KB, so that a cost growing with the square of a line's, a header's or a
# mailbox's length shows in a run over the seeds. Run as `cmake -DOUT=folder -P long-seeds.cmake`.
if(NOT OUT)
    message(FATAL_ERROR "OUT is not set")
endif()

# `text` repeated until it is at least `bytes` long.
function(repeat_to out text bytes)
    string(LENGTH "${text}" length)
    math(EXPR count "${bytes} / ${length} + 1")
    string(REPEAT "${text}" ${count} result)
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

set(size 300000)
string(ASCII 254 whole_message) # the mail message target's second byte: the limit at the message's end
string(ASCII 13 CR)

# The mail targets. A first byte "0" chooses the first mail client, whose mailboxes are separated by a
# blank line and "From ".
repeat_to(messages "From a@example.com Mon Jan  1 00:00:00 2001\nFrom: Anne Example <a@example.com>\nTo: b@example.com\nSubject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?= and news\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: quoted-printable\n\nA line of the body, caf=C3=A9 =\nand its soft break.\n\n" ${size})
file(WRITE ${OUT}/fuzz_mailbox/long-mailbox "0${messages}")
repeat_to(words "=?UTF-8?B?R3LDvMOfZQ==?= =?ISO-8859-1?Q?caf=E9?= " ${size})
file(WRITE ${OUT}/fuzz_mailbox/long-header "0From a@example.com Mon Jan  1 00:00:00 2001\nSubject: ${words}\n\nbody\n")
repeat_to(folded "b@example.com,\n\t" ${size})
file(WRITE ${OUT}/fuzz_mailmessage/long-header
    "0${whole_message}From: a@example.com\nSubject: ${words}\nTo: ${folded}c@example.com\nContent-Type: multipart/mixed; boundary=\"xyz\"\n\n--xyz\n\nbody\n--xyz--\n")
repeat_to(quoted "Gr=C3=BC=C3=9Fe aus K=C3=B6ln, soft =\n=3D and hard${CR}\nZm9vYmFyYmF6cXV4Cg== " ${size})
file(WRITE ${OUT}/fuzz_mailtransfer/long-text "${quoted}")

# The text targets: a long line beside many short ones in each line end.
repeat_to(line "Grüße aus Köln – naïve café, 東京 " ${size})
repeat_to(lines "one line\r\nanother\rand a third\n" ${size})
file(WRITE ${OUT}/fuzz_textreading/long-text "${line}\n${lines}")
repeat_to(rows "Anne Example\t+1 555 0100\ta@example.com\tNotes, \"quoted\"\n" ${size})
file(WRITE ${OUT}/fuzz_delimited/long-text "Name\tPhone\tE-mail\tNotes\n${rows}${line}\n")
repeat_to(folders "<DT><H3 ADD_DATE=\"1\">Folder &amp; more</H3>\n<DL><p>\n<DT><A HREF=\"https://example.org/a?b=1&amp;c=2\" ADD_DATE=\"2\">Example &#233; &lt;co&gt;</A>\n</DL><p>\n" ${size})
file(WRITE ${OUT}/fuzz_bookmarks/long-bookmarks.html
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<DL><p>\n${folders}</DL><p>\n")
repeat_to(cards "BEGIN:VCARD${CR}\nVERSION:3.0${CR}\nN:Example;Anne;;;${CR}\nFN:Anne Example${CR}\nTEL;TYPE=WORK:+1 555 0100${CR}\nEMAIL;TYPE=INTERNET:a@example.com${CR}\nBDAY:1970-01-01${CR}\nADR;TYPE=HOME:;;1 Main St\\, Apt 2;Town;;12345;Land${CR}\nEND:VCARD${CR}\n" ${size})
repeat_to(note "a long note\\, folded${CR}\n " ${size})
file(WRITE ${OUT}/fuzz_vcard/long-cards.vcf "${cards}BEGIN:VCARD${CR}\nVERSION:3.0${CR}\nFN:Long${CR}\nNOTE:${note}end${CR}\nEND:VCARD${CR}\n")
