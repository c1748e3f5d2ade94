<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutBox</name>
    <message>
        <source>Vessa %1
把分享链接或提取码变成文件名、SHA1 和三个下载链接。</source>
        <translation>Vessa %1
Turns a share link or pick code into the file name, SHA1 and three download URLs.</translation>
    </message>
    <message>
        <source>关于 Vessa</source>
        <translation>About Vessa</translation>
    </message>
</context>
<context>
    <name>BatchWindow</name>
    <message>
        <source>下载中 · %1</source>
        <translation>downloading · %1</translation>
    </message>
    <message>
        <source>下载中 %1 % · %2</source>
        <translation>downloading %1 % · %2</translation>
    </message>
    <message>
        <source>下载中 %1 % · %2 · 剩余 %3</source>
        <translation>downloading %1 % · %2 · %3 left</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>waiting</translation>
    </message>
    <message>
        <source>查询中</source>
        <translation>querying</translation>
    </message>
    <message>
        <source>已解析</source>
        <translation>resolved</translation>
    </message>
    <message>
        <source>失败：%1</source>
        <translation>failed: %1</translation>
    </message>
    <message>
        <source>等待下载</source>
        <translation>waiting to download</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>paused</translation>
    </message>
    <message>
        <source>已移除</source>
        <translation>removed</translation>
    </message>
    <message>
        <source>完成，SHA1 已校验</source>
        <translation>done, SHA1 verified</translation>
    </message>
    <message>
        <source>完成，未校验</source>
        <translation>done, not verified</translation>
    </message>
    <message>
        <source>SHA1 不符（aria2 错误 32）</source>
        <translation>the SHA1 does not match (aria2 error 32)</translation>
    </message>
    <message>
        <source>aria2 错误 %1</source>
        <translation>aria2 error %1</translation>
    </message>
    <message>
        <source>下载失败：%1</source>
        <translation>download failed: %1</translation>
    </message>
    <message>
        <source>%1 个完成 · %2 个失败 · %3 个下载中</source>
        <translation>%1 done · %2 failed · %3 downloading</translation>
    </message>
    <message>
        <source>下载结束：%1 个完成，%2 个失败</source>
        <translation>Downloads ended: %1 done, %2 failed</translation>
    </message>
    <message>
        <source>移除(&amp;E)</source>
        <translation>R&amp;emove</translation>
    </message>
    <message>
        <source>移除选中的行（Delete）；已交给 aria2 的下载仍在 aria2 中</source>
        <translation>Remove the selected rows (Delete); downloads handed to aria2 stay there</translation>
    </message>
    <message>
        <source>清除已完成(&amp;F)</source>
        <translation>Clear &amp;finished</translation>
    </message>
    <message>
        <source>移除下载已完成的行</source>
        <translation>Remove the rows whose download is complete</translation>
    </message>
    <message>
        <source>复制(&amp;C)</source>
        <translation>&amp;Copy</translation>
    </message>
    <message>
        <source>打开文件夹(&amp;O)</source>
        <translation>Open &amp;folder</translation>
    </message>
    <message>
        <source>打开文件(&amp;P)</source>
        <translation>Open fi&amp;le</translation>
    </message>
    <message>
        <source>重试(&amp;R)</source>
        <translation>&amp;Retry</translation>
    </message>
    <message>
        <source>上次的列表无法读回：%1</source>
        <translation>The list of the last run cannot be read back: %1</translation>
    </message>
    <message>
        <source>列表无法保存：%1</source>
        <translation>The list cannot be kept: %1</translation>
    </message>
    <message>
        <source>这些行都已交给 aria2，没有再发送。</source>
        <translation>These rows are all with aria2 already; nothing was sent again.</translation>
    </message>
    <message>
        <source>%1 行已交给 aria2，不会再发送。只发送其余 %2 行吗？</source>
        <translation>%1 of these rows are with aria2 already and are not sent again. Send the other %2?</translation>
    </message>
    <message>
        <source>已移除 %1 行。</source>
        <translation>Removed %1 rows.</translation>
    </message>
    <message>
        <source>输入</source>
        <translation>Input</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>电信链接</source>
        <translation>Telecom URL</translation>
    </message>
    <message>
        <source>网通链接</source>
        <translation>Netcom URL</translation>
    </message>
    <message>
        <source>备份链接</source>
        <translation>Backup URL</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>发送中</source>
        <translation>sending</translation>
    </message>
    <message>
        <source>%1 — 批量</source>
        <translation>%1 — batch</translation>
    </message>
    <message>
        <source>粘贴链接(&amp;P)</source>
        <translation>&amp;Paste links</translation>
    </message>
    <message>
        <source>重试失败的(&amp;R)</source>
        <translation>&amp;Retry failed</translation>
    </message>
    <message>
        <source>复制列(&amp;O)</source>
        <translation>C&amp;opy column</translation>
    </message>
    <message>
        <source>复制选中的行（没有选中的则全部）的所选列（Ctrl+Shift+C）</source>
        <translation>Copy the chosen column of the selected rows, or of all (Ctrl+Shift+C)</translation>
    </message>
    <message>
        <source>复制行(&amp;Y)</source>
        <translation>Cop&amp;y rows</translation>
    </message>
    <message>
        <source>把选中的行（没有选中的则全部）复制为以制表符分隔的文本</source>
        <translation>Copy the selected rows, or all, as tab-separated text</translation>
    </message>
    <message>
        <source>保存(&amp;S)…</source>
        <translation>&amp;Save…</translation>
    </message>
    <message>
        <source>发送到 aria2(&amp;D)</source>
        <translation>Sen&amp;d to aria2</translation>
    </message>
    <message>
        <source>把选中的行（没有选中的则全部）的所选镜像交给下载管理器</source>
        <translation>Hand the chosen mirror of the selected rows, or of all, to the download manager</translation>
    </message>
    <message>
        <source>监视剪贴板(&amp;W)</source>
        <translation>&amp;Watch clipboard</translation>
    </message>
    <message>
        <source>列(&amp;C)：</source>
        <translation>&amp;Column:</translation>
    </message>
    <message>
        <source>镜像(&amp;M)：</source>
        <translation>&amp;Mirror:</translation>
    </message>
    <message>
        <source>文本太长，没有接收（超过 %1 个字符）。</source>
        <translation>The text is too long to take (more than %1 characters).</translation>
    </message>
    <message>
        <source>一个窗口最多容纳 %1 行；有 %2 项输入没有加入。</source>
        <translation>Only %1 rows fit in one window; %2 inputs were left out.</translation>
    </message>
    <message>
        <source>已完成 %1 / %2，失败 %3</source>
        <translation>%1 of %2 done, %3 failed</translation>
    </message>
    <message>
        <source>已重新查询 %1 个失败的行。</source>
        <translation>%1 failed rows asked again.</translation>
    </message>
    <message>
        <source>列“%1”中没有可复制的值。</source>
        <translation>No values in the column %1 to copy.</translation>
    </message>
    <message>
        <source>已复制 %2 行的列“%1”。</source>
        <translation>Copied the column %1 of %2 rows.</translation>
    </message>
    <message>
        <source>已把 %1 行复制为以制表符分隔的文本。</source>
        <translation>Copied %1 rows as tab-separated text.</translation>
    </message>
    <message>
        <source>无法写入 %1</source>
        <translation>Cannot write %1</translation>
    </message>
    <message>
        <source>已保存到 %1。</source>
        <translation>Saved to %1.</translation>
    </message>
    <message>
        <source>所选镜像的链接，每行一个 (*.txt)</source>
        <translation>URLs of the chosen mirror, one per line (*.txt)</translation>
    </message>
    <message>
        <source>JSON 行，与 vessa-cli resolve --json 的相同 (*.jsonl)</source>
        <translation>JSON lines, as vessa-cli resolve --json (*.jsonl)</translation>
    </message>
    <message>
        <source>保存行</source>
        <translation>Save rows</translation>
    </message>
    <message>
        <source>未发送：这个镜像是空的</source>
        <translation>not sent: the mirror is empty</translation>
    </message>
    <message>
        <source>未发送：只交出 http、https 和 ftp 链接</source>
        <translation>not sent: only http, https and ftp URLs are handed off</translation>
    </message>
    <message>
        <source>没有可以交出的结果行。</source>
        <translation>No result rows to hand off.</translation>
    </message>
    <message>
        <source>已发送</source>
        <translation>sent</translation>
    </message>
    <message>
        <source>被拒绝：%1</source>
        <translation>refused: %1</translation>
    </message>
    <message>
        <source>未发送</source>
        <translation>not sent</translation>
    </message>
    <message>
        <source>已把 %2 个下载中的 %1 个交给 aria2。</source>
        <translation>Handed %1 of %2 downloads to aria2.</translation>
    </message>
    <message>
        <source>已把 %2 个下载中的 %1 个交给 aria2。交出失败：%3</source>
        <translation>Handed %1 of %2 downloads to aria2. The hand-off failed: %3</translation>
    </message>
    <message>
        <source>下载状态未知：%1</source>
        <translation>Download states unknown: %1</translation>
    </message>
    <message>
        <source>全部镜像</source>
        <translation>All mirrors</translation>
    </message>
</context>
<context>
    <name>Messages</name>
    <message>
        <source>初始化失败，程序可能无法正常工作！</source>
        <translation>Initialisation failed; the program may not work properly!</translation>
    </message>
    <message>
        <source>解析出错</source>
        <translation>Parse error</translation>
    </message>
    <message>
        <source>出错信息：</source>
        <translation>Error: </translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>内容已复制到系统剪贴板！</source>
        <translation>Copied to the clipboard.</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>验证出错！</source>
        <translation>Certificate check failed!</translation>
    </message>
    <message>
        <source>未知——请查看 aria2</source>
        <translation>unknown — check aria2</translation>
    </message>
    <message>
        <source>无法连接 %1：连接被拒绝或主机不可达</source>
        <translation>Cannot reach %1: connection refused or host unreachable</translation>
    </message>
    <message>
        <source>%1 在 %2 秒内没有回答</source>
        <translation>No answer from %1 within %2 s</translation>
    </message>
    <message>
        <source>%1 在 %2 毫秒内没有回答</source>
        <translation>No answer from %1 within %2 ms</translation>
    </message>
    <message>
        <source>找不到主机 %1</source>
        <translation>Host not found: %1</translation>
    </message>
    <message>
        <source>找不到代理服务器</source>
        <translation>Proxy not found</translation>
    </message>
    <message>
        <source>无法连接代理服务器：连接被拒绝或不可达</source>
        <translation>Cannot reach the proxy: connection refused or unreachable</translation>
    </message>
    <message>
        <source>代理服务器不接受凭据（HTTP 407）</source>
        <translation>The proxy refused the credential (HTTP 407)</translation>
    </message>
    <message>
        <source>%1 不接受凭据（HTTP 401）</source>
        <translation>%1 refused the credential (HTTP 401)</translation>
    </message>
    <message>
        <source>服务器的回复超过 %2 字节，已停止读取。</source>
        <translation>The server&apos;s reply is longer than %2 bytes; reading stopped.</translation>
    </message>
    <message>
        <source>查询在 %2 秒 内没有完成，已停止。</source>
        <translation>The query did not finish within %2 s and was stopped.</translation>
    </message>
    <message>
        <source>查询在 %2 毫秒 内没有完成，已停止。</source>
        <translation>The query did not finish within %2 ms and was stopped.</translation>
    </message>
    <message>
        <source>查询已取消</source>
        <translation>The query was cancelled</translation>
    </message>
    <message>
        <source>%1 的证书不受信任</source>
        <translation>The certificate of %1 is not trusted</translation>
    </message>
    <message>
        <source>与 %1 的安全连接失败</source>
        <translation>The secure connection to %1 failed</translation>
    </message>
    <message>
        <source>%1 提前关闭了连接</source>
        <translation>%1 closed the connection early</translation>
    </message>
    <message>
        <source>与 %1 的连接被重置</source>
        <translation>The connection to %1 was reset</translation>
    </message>
    <message>
        <source>%1 没有给出有效的 HTTP 回答</source>
        <translation>%1 gave no valid HTTP answer</translation>
    </message>
    <message>
        <source>API 主机或请求不是有效的网址</source>
        <translation>The API host or request is not a valid URL</translation>
    </message>
    <message>
        <source>API 主机的端口不是 1 到 65535 之间的数</source>
        <translation>The API host&apos;s port is not a number from 1 to 65535</translation>
    </message>
    <message>
        <source>内存不足</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>查询失败（错误 %2）</source>
        <translation>The query failed (error %2)</translation>
    </message>
    <message>
        <source>%1 回答 HTTP %2</source>
        <translation>HTTP %2 from %1</translation>
    </message>
    <message>
        <source>回复在 %2 字节后中断</source>
        <translation>The reply was cut off after %2 bytes</translation>
    </message>
    <message>
        <source>%1 的回复是空的</source>
        <translation>Empty reply from %1</translation>
    </message>
    <message>
        <source>回复不是 JSON（%2）</source>
        <translation>Not a JSON reply (%2)</translation>
    </message>
    <message>
        <source>回复不是 JSON</source>
        <translation>Not a JSON reply</translation>
    </message>
    <message>
        <source>交给下载工具失败：%1</source>
        <translation>The download manager did not take the download: %1</translation>
    </message>
    <message>
        <source>已交给下载工具。</source>
        <translation>Handed to the download manager.</translation>
    </message>
    <message>
        <source>设置还没有填写：请在设置中填写服务的 API 主机和校验值。</source>
        <translation>The settings are not filled in yet: enter the service’s API host and checksum in the settings.</translation>
    </message>
    <message>
        <source>出错信息：%1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>回复格式不对：顶层是数组，不是对象</source>
        <translation>The reply is not shaped right: its top level is an array, not an object</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;%1&quot; 不是真假值</source>
        <translation>The reply is not shaped right: &quot;%1&quot; is not true or false</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;%1&quot; 不是文本</source>
        <translation>The reply is not shaped right: &quot;%1&quot; is not a text</translation>
    </message>
    <message>
        <source>回复格式不对：缺少 &quot;%1&quot;</source>
        <translation>The reply is not shaped right: &quot;%1&quot; is missing</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;%1&quot; 不是数组</source>
        <translation>The reply is not shaped right: &quot;%1&quot; is not an array</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;%1&quot; 不足三项</source>
        <translation>The reply is not shaped right: &quot;%1&quot; has fewer than three entries</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;DownloadUrl&quot; 第 %1 项不是对象</source>
        <translation>The reply is not shaped right: entry %1 of &quot;DownloadUrl&quot; is not an object</translation>
    </message>
    <message>
        <source>回复格式不对：&quot;DownloadUrl&quot; 第 %1 项的 &quot;Url&quot; 不是文本</source>
        <translation>The reply is not shaped right: the &quot;Url&quot; of entry %1 of &quot;DownloadUrl&quot; is not a text</translation>
    </message>
    <message>
        <source>回复格式不对：无法读取</source>
        <translation>The reply is not shaped right: it cannot be read</translation>
    </message>
    <message>
        <source>没有提取码</source>
        <translation>no pick code</translation>
    </message>
    <message>
        <source>没有回复对象</source>
        <translation>no reply object</translation>
    </message>
    <message>
        <source>要下载，请先安装 aria2（PATH 上没有 aria2c）</source>
        <translation>install aria2 to download (aria2c is not on PATH)</translation>
    </message>
</context>
<context>
    <name>frmVessa</name>
    <message>
        <source>提取码或者完整链接：</source>
        <translation>Pick code or full link:</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>文件名：</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>SHA1值：</source>
        <translation>SHA1:</translation>
    </message>
    <message>
        <source>电信链接：</source>
        <translation>Telecom:</translation>
    </message>
    <message>
        <source>网通链接：</source>
        <translation>Netcom:</translation>
    </message>
    <message>
        <source>备份链接：</source>
        <translation>Backup:</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>迅雷下载</source>
        <translation>Fetch</translation>
    </message>
    <message>
        <source>关闭显示器，休息一下</source>
        <translation>Monitor off, take a break</translation>
    </message>
    <message>
        <source>点击此处反馈问题...</source>
        <translation>Click here to report a problem...</translation>
    </message>
    <message>
        <source>双击从剪贴板中复制...</source>
        <translation>Double-click to paste from the clipboard...</translation>
    </message>
    <message>
        <source>双击复制到剪贴板...</source>
        <translation>Double-click to copy to the clipboard...</translation>
    </message>
</context>
<context>
    <name>vessa::SettingsDialog</name>
    <message>
        <source>Vessa 设置</source>
        <translation>Vessa settings</translation>
    </message>
    <message>
        <source>（保存时原样保留）</source>
        <translation> (kept as it is when saving)</translation>
    </message>
    <message>
        <source>保存只改动修改过的设置，注释原样保留；原文件另存为 %1，其中保留旧的设置值（包括密钥）。</source>
        <translation>Saving changes only the settings you changed and keeps the comments; the current file is kept as %1, with the old values (secrets included).</translation>
    </message>
    <message>
        <source>保存会替换这个无法读取的文件；原文件另存为 %1，其中保留旧的设置值（包括密钥）。</source>
        <translation>Saving replaces this unreadable file; the current file is kept as %1, with the old values (secrets included).</translation>
    </message>
    <message>
        <source>还没有设置文件：请填写服务的 API 主机（host:port）和校验值，然后保存。</source>
        <translation>There is no settings file yet: enter the service&apos;s API host (host:port) and checksum, then save.</translation>
    </message>
    <message>
        <source>服务</source>
        <translation>Service</translation>
    </message>
    <message>
        <source>API 主机：</source>
        <translation>API host:</translation>
    </message>
    <message>
        <source>校验值：</source>
        <translation>Checksum:</translation>
    </message>
    <message>
        <source>凭据：</source>
        <translation>Credential:</translation>
    </message>
    <message>
        <source>分享链接前缀 1：</source>
        <translation>Share-link prefix 1:</translation>
    </message>
    <message>
        <source>分享链接前缀 2：</source>
        <translation>Share-link prefix 2:</translation>
    </message>
    <message>
        <source>提取码</source>
        <translation>pick code</translation>
    </message>
    <message>
        <source>测试</source>
        <translation>Test</translation>
    </message>
    <message>
        <source>测试提取码：</source>
        <translation>Test pick code:</translation>
    </message>
    <message>
        <source>下载管理器（aria2）</source>
        <translation>Download manager (aria2)</translation>
    </message>
    <message>
        <source>协议：</source>
        <translation>Scheme:</translation>
    </message>
    <message>
        <source>主机：</source>
        <translation>Host:</translation>
    </message>
    <message>
        <source>端口：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>路径：</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>RPC 密钥：</source>
        <translation>RPC secret:</translation>
    </message>
    <message>
        <source>下载文件夹：</source>
        <translation>Download folder:</translation>
    </message>
    <message>
        <source>留空则用 %1</source>
        <translation>Empty for %1</translation>
    </message>
    <message>
        <source>选择…</source>
        <translation>Choose…</translation>
    </message>
    <message>
        <source>选择下载文件夹</source>
        <translation>Choose the download folder</translation>
    </message>
    <message>
        <source>下载文件夹</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>测试下载管理器</source>
        <translation>Test the download manager</translation>
    </message>
    <message>
        <source>测试服务</source>
        <translation>Test the service</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>窗口标题：</source>
        <translation>Window caption:</translation>
    </message>
    <message>
        <source>程序标题：</source>
        <translation>Application title:</translation>
    </message>
    <message>
        <source>示例链接：</source>
        <translation>Sample link:</translation>
    </message>
    <message>
        <source>反馈页面：</source>
        <translation>Feedback page:</translation>
    </message>
    <message>
        <source>代码页：</source>
        <translation>Code page:</translation>
    </message>
    <message>
        <source>正在测试……</source>
        <translation>Testing...</translation>
    </message>
    <message>
        <source>请先填写一个提取码。</source>
        <translation>Enter a pick code first.</translation>
    </message>
    <message>
        <source>成功：%1</source>
        <translation>Success: %1</translation>
    </message>
    <message>
        <source>服务报告失败：%1</source>
        <translation>The service reports a failure: %1</translation>
    </message>
    <message>
        <source>回复无法解析：%1</source>
        <translation>The reply does not parse: %1</translation>
    </message>
    <message>
        <source>回复的结构不对：%1</source>
        <translation>The reply is not shaped as expected: %1</translation>
    </message>
    <message>
        <source>没有回复：%1</source>
        <translation>No reply: %1</translation>
    </message>
    <message>
        <source>回复不是 JSON 对象（%1 个字符）。</source>
        <translation>The reply is not a JSON object (%1 characters).</translation>
    </message>
    <message>
        <source>没有设置下载管理器的主机。</source>
        <translation>No download manager host is set.</translation>
    </message>
    <message>
        <source>下载管理器没有应答：%1</source>
        <translation>The download manager did not answer: %1</translation>
    </message>
    <message>
        <source>下载管理器应答，aria2 版本 %1</source>
        <translation>The download manager answers: aria2 version %1</translation>
    </message>
    <message>
        <source>请填写主机或 主机:端口（端口 1 到 65535）。</source>
        <translation>Enter a host, or host:port with a port from 1 to 65535.</translation>
    </message>
    <message>
        <source>不能含有空格、# 或控制字符。</source>
        <translation>Must not hold a space, # or a control character.</translation>
    </message>
    <message>
        <source>没有这个代码页。</source>
        <translation>There is no such code page.</translation>
    </message>
    <message>
        <source>这个代码页中 ASCII 字符不是一个字节一个，不能用于查询。</source>
        <translation>In this code page ASCII is not one byte per character, so queries cannot use it.</translation>
    </message>
    <message>
        <source>端口须是 1 到 65535 的数字。</source>
        <translation>The port must be a number from 1 to 65535.</translation>
    </message>
    <message>
        <source>协议须是 http 或 https。</source>
        <translation>The scheme must be http or https.</translation>
    </message>
    <message>
        <source>服务的主机名，可加 :端口</source>
        <translation>the service’s host name, optionally :port</translation>
    </message>
    <message>
        <source>服务给出的固定文本</source>
        <translation>the fixed text the service gives you</translation>
    </message>
    <message>
        <source>校验值是每次查询都带上的 checksum 参数：一段固定的文本（通常 7 个字符），与 API 主机一起由服务方提供。</source>
        <translation>The checksum is the checksum parameter sent with every query: a fixed text (usually 7 characters) that the service gives you together with the API host.</translation>
    </message>
    <message>
        <source>分享主机的地址，以 /file/ 结尾</source>
        <translation>address of a share host, ending in /file/</translation>
    </message>
    <message>
        <source>留空则不使用下载管理器</source>
        <translation>empty: no download manager</translation>
    </message>
    <message>
        <source>窗口打开时输入框里的链接</source>
        <translation>the link in the input box when the window opens</translation>
    </message>
    <message>
        <source>反馈链接打开的网页</source>
        <translation>the page the feedback link opens</translation>
    </message>
    <message>
        <source>留空则用区域设置的（%1）</source>
        <translation>empty: the locale’s (%1)</translation>
    </message>
    <message>
        <source>请改正标出的设置。</source>
        <translation>Correct the marked settings.</translation>
    </message>
    <message>
        <source>设置文件无法读取：</source>
        <translation>The settings file cannot be read:</translation>
    </message>
    <message>
        <source>打开设置</source>
        <translation>Open settings</translation>
    </message>
    <message>
        <source>本次以默认设置启动</source>
        <translation>Start with defaults for this run</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>无法打开网络会话（错误 %1）</source>
        <translation>the network session did not open (error %1)</translation>
    </message>
</context>
<context>
    <name>vessa::WindowExtras</name>
    <message>
        <source>结果</source>
        <translation>Results</translation>
    </message>
    <message>
        <source>原始回复</source>
        <translation>Raw reply</translation>
    </message>
    <message>
        <source>设置...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <source>批量读取...</source>
        <translation>Batch read...</translation>
    </message>
    <message>
        <source>关于 Vessa %1</source>
        <translation>About Vessa %1</translation>
    </message>
</context>
</TS>
