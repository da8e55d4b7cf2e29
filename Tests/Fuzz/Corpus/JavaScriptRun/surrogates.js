var pair = "\uD83D\uDE00", lone = "\uD83D", both = lone + pair + "\uDE00";
var n = pair.length + both.charCodeAt(0);
if (n > 0) throw new Error("emoji \uD83D\uDE00 and half \uDE00 at " + n);
