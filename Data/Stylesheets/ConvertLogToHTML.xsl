<?xml version="1.0" encoding="UTF-8"?>
<!--
  A run log exported as XML (root zb6log) as one self-contained HTML page:
  the run's summary first, then every action list and action with its
  status and times, errors and warnings marked (a failure a catch block
  handled, handled="1", as handled, not failed), program output in
  monospace. The build makes the tree form (groups fold open and closed)
  from this file by setting Layout to 'tree'. With IncludeSearch, a search
  box on top shows only the lines that hold its text (and what holds
  them). The page loads nothing: its policy allows its own styles and the
  search script alone, by the script's hash, so nothing in the log's text
  runs.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8" indent="no" doctype-system="about:legacy-compat"/>

  <xsl:variable name="Layout" select="'flat'"/>

  <xsl:param name="ErrorsOnly" select="'0'"/>
  <xsl:param name="IncludeOutput" select="'1'"/>
  <xsl:param name="IncludeActionRunTime" select="'1'"/>
  <xsl:param name="IncludeActionStartTime" select="'0'"/>
  <xsl:param name="IncludeActionEndTime" select="'0'"/>
  <xsl:param name="IncludeActionType" select="'0'"/>
  <xsl:param name="IncludeHeading" select="'1'"/>
  <xsl:param name="IncludeSummary" select="'1'"/>
  <xsl:param name="LineNumbers" select="'0'"/>
  <xsl:param name="IncludeSearch" select="'0'"/>
  <xsl:param name="Theme" select="'Light'"/>

  <xsl:variable name="failed" select="//action[@statusText = 'Error' or @statusText = 'Error Ignored']"/>

  <!-- "yyyymmddhhnnss" as "yyyy-mm-dd hh:nn:ss" -->
  <xsl:template name="dateTime">
    <xsl:param name="value"/>
    <xsl:value-of select="concat(substring($value, 1, 4), '-', substring($value, 5, 2), '-', substring($value, 7, 2), ' ')"/>
    <xsl:call-template name="time">
      <xsl:with-param name="value" select="$value"/>
    </xsl:call-template>
  </xsl:template>

  <!-- The time part of "yyyymmddhhnnss" (of a duration too) as "hh:nn:ss" -->
  <xsl:template name="time">
    <xsl:param name="value"/>
    <xsl:value-of select="concat(substring($value, 9, 2), ':', substring($value, 11, 2), ':', substring($value, 13, 2))"/>
  </xsl:template>

  <xsl:template name="statusClass">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="$text = 'Error'">error</xsl:when>
      <xsl:when test="$text = 'Error Ignored'">ignored</xsl:when>
      <xsl:when test="$text = 'Warning'">warning</xsl:when>
      <xsl:when test="$text = 'Skipped'">skipped</xsl:when>
      <xsl:when test="$text = 'Running'">running</xsl:when>
      <xsl:otherwise>ok</xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- Hides every line that does not hold the search text, in any case,
       and is not around one that does; opens the folded groups a shown
       line is in. It reads the log's text and never parses it. -->
  <xsl:variable name="SearchScript"><![CDATA[
(function () {
  var box = document.getElementById('search');
  var blocks = Array.prototype.slice.call(document.querySelectorAll('.list, .action, .group, pre'));
  function line(block) {
    if (block.tagName === 'PRE')
      return block.textContent;
    var head = block.querySelector(':scope > .head, :scope > summary, :scope > .title');
    return head ? head.textContent : '';
  }
  box.addEventListener('input', function () {
    var text = box.value.trim().toLowerCase();
    blocks.forEach(function (block) { block.hidden = text !== ''; });
    if (text === '')
      return;
    blocks.forEach(function (block) {
      if (line(block).toLowerCase().indexOf(text) === -1)
        return;
      for (var node = block; node && node !== document.body; node = node.parentElement) {
        node.hidden = false;
        if (node.tagName === 'DETAILS')
          node.open = true;
      }
    });
  });
})();
]]></xsl:variable>

  <xsl:template match="/">
    <html lang="en">
      <head>
        <meta charset="UTF-8"/>
        <meta name="viewport" content="width=device-width, initial-scale=1"/>
        <meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'sha256-I28BndakH3QoJjVNWBrsQu9Wfzh7NC+5k4q0eNolZ78='"/>
        <title><xsl:value-of select="zb6log/@projectname"/> - run log</title>
        <style>
          body { font-family: system-ui, sans-serif; margin: 1.5em; line-height: 1.4; }
          body.Light { background: #fdfdfd; color: #1d1d1f; }
          body.Dark { background: #1e1f22; color: #dcdcdc; }
          h1 { font-size: 1.4em; margin: 0 0 .2em; }
          .meta { opacity: .75; font-size: .9em; margin-bottom: 1em; }
          .summary { display: flex; flex-wrap: wrap; gap: .6em; margin-bottom: 1.2em; }
          .figure { border: 1px solid rgba(128,128,128,.4); border-radius: 6px; padding: .4em .8em; }
          .figure b { display: block; font-size: 1.3em; }
          .list, .action { margin: .25em 0 .25em 1.2em; }
          .list > .head, .action > .head, summary { padding: .15em .4em; border-left: 4px solid #3a8d3a; }
          .list > .head { font-weight: bold; }
          .error > .head, .error > summary { border-left-color: #c62828; background: rgba(198,40,40,.12); }
          .ignored > .head, .ignored > summary, .handled > .head, .handled > summary {
            border-left-color: #d98200; background: rgba(217,130,0,.10); }
          .skipped > .head, .skipped > summary { border-left-color: #888; opacity: .75; }
          .running > .head, .running > summary { border-left-color: #1e6fd9; }
          .status { font-weight: bold; margin-left: .5em; }
          .time, .type, .number { opacity: .7; font-size: .85em; margin-left: .6em; }
          pre { font-family: ui-monospace, monospace; font-size: .85em; white-space: pre-wrap; margin: .2em 0 .2em 1.6em;
                padding: .3em .5em; border-left: 2px solid rgba(128,128,128,.4); }
          pre.warning { border-left-color: #d98200; background: rgba(217,130,0,.08); }
          pre.error { border-left-color: #c62828; background: rgba(198,40,40,.10); }
          .group { margin-left: 1.6em; }
          .group > .title { font-style: italic; }
          summary { cursor: pointer; list-style-position: inside; }
          .result-ok { color: #3a8d3a; } .result-failed { color: #c62828; }
          [hidden] { display: none !important; }
          .search { font: inherit; width: 100%; max-width: 30em; padding: .3em .5em; margin-bottom: 1em; }
        </style>
      </head>
      <body class="{$Theme}">
        <xsl:if test="$IncludeSearch = '1'">
          <input type="search" id="search" class="search" placeholder="Search the log" aria-label="Search the log"/>
        </xsl:if>
        <xsl:apply-templates select="zb6log"/>
        <xsl:if test="not(zb6log)">
          <xsl:apply-templates select="actionlist | action"/>
        </xsl:if>
        <xsl:if test="$IncludeSearch = '1'">
          <script><xsl:value-of select="$SearchScript" disable-output-escaping="yes"/></script>
        </xsl:if>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="zb6log">
    <xsl:if test="$IncludeHeading = '1'">
      <h1><xsl:value-of select="@projectname"/></h1>
      <div class="meta">
        <xsl:value-of select="@filename"/>
        <xsl:text> - </xsl:text>
        <xsl:value-of select="@computerName"/>
      </div>
    </xsl:if>
    <xsl:if test="$IncludeSummary = '1'">
      <div class="summary">
        <div class="figure">Result
          <xsl:choose>
            <xsl:when test="@result = '1'"><b class="result-ok">Succeeded</b></xsl:when>
            <xsl:otherwise><b class="result-failed">Failed</b></xsl:otherwise>
          </xsl:choose>
        </div>
        <div class="figure">Started <b><xsl:call-template name="dateTime"><xsl:with-param name="value" select="@starttime"/></xsl:call-template></b></div>
        <div class="figure">Elapsed time <b><xsl:value-of select="@elapsedtime"/></b></div>
        <div class="figure">Actions <b><xsl:value-of select="count(//action)"/></b></div>
        <div class="figure">Errors <b><xsl:value-of select="count($failed)"/></b></div>
        <div class="figure">Warnings <b><xsl:value-of select="count(//message[@status = '2'])"/></b></div>
      </div>
    </xsl:if>
    <xsl:apply-templates select="actionlist | action"/>
  </xsl:template>

  <xsl:template match="actionlist">
    <xsl:variable name="class">
      <xsl:choose>
        <xsl:when test="@result = '0' and not(@handled = '1')">list error</xsl:when>
        <xsl:otherwise>list</xsl:otherwise>
      </xsl:choose>
    </xsl:variable>
    <xsl:variable name="head">
      <xsl:text>Action list: </xsl:text>
      <xsl:value-of select="@name"/>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$Layout = 'tree'">
        <details class="{$class}" open="open">
          <summary>
            <xsl:value-of select="$head"/>
            <xsl:call-template name="listTimes"/>
          </summary>
          <xsl:apply-templates select="actionlist | action"/>
        </details>
      </xsl:when>
      <xsl:otherwise>
        <section class="{$class}">
          <div class="head">
            <xsl:value-of select="$head"/>
            <xsl:call-template name="listTimes"/>
          </div>
          <xsl:apply-templates select="actionlist | action"/>
        </section>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="listTimes">
    <span class="time">
      <xsl:call-template name="dateTime"><xsl:with-param name="value" select="@starttime"/></xsl:call-template>
      <xsl:text>, </xsl:text>
      <xsl:call-template name="time"><xsl:with-param name="value" select="@runtime"/></xsl:call-template>
    </span>
  </xsl:template>

  <xsl:template match="action">
    <xsl:variable name="isError" select="@statusText = 'Error' or @statusText = 'Error Ignored'"/>
    <xsl:choose>
      <xsl:when test="$ErrorsOnly = '1' and not($isError) and not(.//action[@statusText = 'Error' or @statusText = 'Error Ignored'])"/>
      <xsl:when test="$ErrorsOnly = '1' and not($isError)">
        <xsl:apply-templates select="action"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:variable name="class">
          <xsl:text>action </xsl:text>
          <xsl:choose>
            <xsl:when test="$isError and @handled = '1'">handled</xsl:when>
            <xsl:otherwise>
              <xsl:call-template name="statusClass"><xsl:with-param name="text" select="@statusText"/></xsl:call-template>
            </xsl:otherwise>
          </xsl:choose>
        </xsl:variable>
        <xsl:choose>
          <xsl:when test="$Layout = 'tree' and (action or messagegroup or ($IncludeOutput = '1' and message))">
            <details class="{$class}">
              <xsl:if test="$isError"><xsl:attribute name="open">open</xsl:attribute></xsl:if>
              <summary><xsl:call-template name="actionHead"/></summary>
              <xsl:call-template name="actionBody"/>
            </details>
          </xsl:when>
          <xsl:otherwise>
            <div class="{$class}">
              <div class="head"><xsl:call-template name="actionHead"/></div>
              <xsl:call-template name="actionBody"/>
            </div>
          </xsl:otherwise>
        </xsl:choose>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="actionHead">
    <xsl:if test="$LineNumbers = '1'">
      <span class="number"><xsl:number level="any" count="action" format="1. "/></span>
    </xsl:if>
    <xsl:value-of select="@name"/>
    <span class="status"><xsl:value-of select="@statusText"/><xsl:if test="@handled = '1'"> (handled)</xsl:if></span>
    <xsl:if test="$IncludeActionType = '1' and @actiontype">
      <span class="type"><xsl:value-of select="@actiontype"/></span>
    </xsl:if>
    <xsl:if test="$IncludeActionStartTime = '1' and @starttime">
      <span class="time">started <xsl:call-template name="dateTime"><xsl:with-param name="value" select="@starttime"/></xsl:call-template></span>
    </xsl:if>
    <xsl:if test="$IncludeActionEndTime = '1' and @endtime">
      <span class="time">ended <xsl:call-template name="dateTime"><xsl:with-param name="value" select="@endtime"/></xsl:call-template></span>
    </xsl:if>
    <xsl:if test="$IncludeActionRunTime = '1' and @runtime">
      <span class="time">took <xsl:call-template name="time"><xsl:with-param name="value" select="@runtime"/></xsl:call-template></span>
    </xsl:if>
  </xsl:template>

  <!-- An action's messages, then the actions and the lists it ran. -->
  <xsl:template name="actionBody">
    <xsl:if test="$IncludeOutput = '1'">
      <xsl:apply-templates select="message | messagegroup"/>
    </xsl:if>
    <xsl:apply-templates select="action | actionlist"/>
  </xsl:template>

  <xsl:template match="messagegroup">
    <xsl:variable name="class">
      <xsl:text>group </xsl:text>
      <xsl:call-template name="statusClass"><xsl:with-param name="text" select="@statusText"/></xsl:call-template>
    </xsl:variable>
    <xsl:choose>
      <xsl:when test="$Layout = 'tree'">
        <details class="{$class}">
          <xsl:if test="@status = '3'"><xsl:attribute name="open">open</xsl:attribute></xsl:if>
          <summary class="title"><xsl:value-of select="@title"/></summary>
          <xsl:apply-templates select="message | messagegroup"/>
        </details>
      </xsl:when>
      <xsl:otherwise>
        <div class="{$class}">
          <div class="title"><xsl:value-of select="@title"/></div>
          <xsl:apply-templates select="message | messagegroup"/>
        </div>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template match="message">
    <xsl:variable name="class">
      <xsl:call-template name="statusClass"><xsl:with-param name="text" select="@statusText"/></xsl:call-template>
    </xsl:variable>
    <pre class="{$class}"><xsl:value-of select="."/></pre>
  </xsl:template>
</xsl:stylesheet>
