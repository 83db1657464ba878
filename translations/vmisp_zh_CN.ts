<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="zh_CN">
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>AboutDialog</source>
        <translation>AboutDialog</translation>
    </message>
    <message>
        <source>Velmora Technology</source>
        <translation>Velmora Technology</translation>
    </message>
    <message>
        <source>TX/RX: ...</source>
        <translation>TX/RX: ...</translation>
    </message>
    <message>
        <source>Copyright © 2026 Velmora Technology. All rights reserved.</source>
        <translation>Copyright © 2026 Velmora Technology. All rights reserved.</translation>
    </message>
</context>
<context>
    <name>FramelessWidgetClass</name>
    <message>
        <source>FramelessWidget</source>
        <translation>FramelessWidget</translation>
    </message>
    <message>
        <source>Label</source>
        <translation>Label</translation>
    </message>
</context>
<context>
    <name>MessageDialogClass</name>
    <message>
        <source>MessageDialog</source>
        <translation>MessageDialog</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>这是一条Mesage示例</source>
        <translation>这是一条Mesage示例</translation>
    </message>
    <message>
        <source>是</source>
        <translation>是</translation>
    </message>
    <message>
        <source>否</source>
        <translation>否</translation>
    </message>
</context>
<context>
    <name>Tr</name>
    <message>
        <source>Qt自带的中文翻译未安装（qttranslations5-l10n），文件对话框将显示英文</source>
        <translation>Qt自带的中文翻译未安装（qttranslations5-l10n），文件对话框将显示英文</translation>
    </message>
    <message>
        <source>已有实例运行</source>
        <translation>已有实例运行</translation>
    </message>
    <message>
        <source>单实例锁已被占用，但没有实例应答；若没有VMISP在运行，请删除锁文件：%1</source>
        <translation>单实例锁已被占用，但没有实例应答；若没有VMISP在运行，请删除锁文件：%1</translation>
    </message>
    <message>
        <source>-------------------程序运行开始-------------------</source>
        <translation>-------------------程序运行开始-------------------</translation>
    </message>
    <message>
        <source>-------------------程序运行结束-------------------</source>
        <translation>-------------------程序运行结束-------------------</translation>
    </message>
    <message>
        <source>芯片型号	%1</source>
        <translation>芯片型号	%1</translation>
    </message>
    <message>
        <source>芯片ID	0x%1</source>
        <translation>芯片ID	0x%1</translation>
    </message>
    <message>
        <source>Bootloader版本	%1</source>
        <translation>Bootloader版本	%1</translation>
    </message>
    <message>
        <source>Flash大小	%1</source>
        <translation>Flash大小	%1</translation>
    </message>
    <message>
        <source>指令发送超时</source>
        <translation>指令发送超时</translation>
    </message>
    <message>
        <source>返回数据长度错误</source>
        <translation>返回数据长度错误</translation>
    </message>
    <message>
        <source>响应应答码错误</source>
        <translation>响应应答码错误</translation>
    </message>
    <message>
        <source>读Memory</source>
        <translation>读Memory</translation>
    </message>
    <message>
        <source>写Memory</source>
        <translation>写Memory</translation>
    </message>
    <message>
        <source>重试前已写入，回读一致</source>
        <translation>重试前已写入，回读一致</translation>
    </message>
    <message>
        <source>应答丢失，正在重试（第%1次，共%2次）：</source>
        <translation>应答丢失，正在重试（第%1次，共%2次）：</translation>
    </message>
    <message>
        <source>读Memory数据长度无效：%1</source>
        <translation>读Memory数据长度无效：%1</translation>
    </message>
    <message>
        <source>读Memory操作指令执行失败，</source>
        <translation>读Memory操作指令执行失败，</translation>
    </message>
    <message>
        <source>读Memory地址指令执行失败，</source>
        <translation>读Memory地址指令执行失败，</translation>
    </message>
    <message>
        <source>读Memory数据长度指令执行失败，</source>
        <translation>读Memory数据长度指令执行失败，</translation>
    </message>
    <message>
        <source>写Memory数据长度无效：%1</source>
        <translation>写Memory数据长度无效：%1</translation>
    </message>
    <message>
        <source>写Memory操作指令执行失败，</source>
        <translation>写Memory操作指令执行失败，</translation>
    </message>
    <message>
        <source>写Memory地址指令执行失败，</source>
        <translation>写Memory地址指令执行失败，</translation>
    </message>
    <message>
        <source>写Memory数据指令执行失败，</source>
        <translation>写Memory数据指令执行失败，</translation>
    </message>
    <message>
        <source>正在擦除Flash，擦除页数：%1，擦除页起始编号：%2</source>
        <translation>正在擦除Flash，擦除页数：%1，擦除页起始编号：%2</translation>
    </message>
    <message>
        <source>擦除页编号无效</source>
        <translation>擦除页编号无效</translation>
    </message>
    <message>
        <source>擦除Flash</source>
        <translation>擦除Flash</translation>
    </message>
    <message>
        <source>Flash擦除成功</source>
        <translation>Flash擦除成功</translation>
    </message>
    <message>
        <source>擦除Flash操作指令执行失败，</source>
        <translation>擦除Flash操作指令执行失败，</translation>
    </message>
    <message>
        <source>擦除Flash页编号指令执行失败，</source>
        <translation>擦除Flash页编号指令执行失败，</translation>
    </message>
    <message>
        <source>运行程序指令执行失败，</source>
        <translation>运行程序指令执行失败，</translation>
    </message>
    <message>
        <source>跳转地址指令执行失败，</source>
        <translation>跳转地址指令执行失败，</translation>
    </message>
    <message>
        <source>地址无效，请选择有效地址：0x%1~0x%2</source>
        <translation>地址无效，请选择有效地址：0x%1~0x%2</translation>
    </message>
    <message>
        <source>地址不合法，未按照word对齐</source>
        <translation>地址不合法，未按照word对齐</translation>
    </message>
    <message>
        <source>空间不足，Flash大小：%1，起始地址：0x%2，数据大小：%3字节</source>
        <translation>空间不足，Flash大小：%1，起始地址：0x%2，数据大小：%3字节</translation>
    </message>
    <message>
        <source>控制线设置失败：</source>
        <translation>控制线设置失败：</translation>
    </message>
    <message>
        <source>芯片型号不存在</source>
        <translation>芯片型号不存在</translation>
    </message>
    <message>
        <source>正在连接设备...</source>
        <translation>正在连接设备...</translation>
    </message>
    <message>
        <source>自动波特率握手...</source>
        <translation>自动波特率握手...</translation>
    </message>
    <message>
        <source>USB握手...</source>
        <translation>USB握手...</translation>
    </message>
    <message>
        <source>USB握手成功</source>
        <translation>USB握手成功</translation>
    </message>
    <message>
        <source>设备连接成功</source>
        <translation>设备连接成功</translation>
    </message>
    <message>
        <source>设备未连接，请先连接设备</source>
        <translation>设备未连接，请先连接设备</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>开始下载</translation>
    </message>
    <message>
        <source>校验成功</source>
        <translation>校验成功</translation>
    </message>
    <message>
        <source>无法打开文件：</source>
        <translation>无法打开文件：</translation>
    </message>
    <message>
        <source>正在校验文件</source>
        <translation>正在校验文件</translation>
    </message>
    <message>
        <source>文件校验失败</source>
        <translation>文件校验失败</translation>
    </message>
    <message>
        <source>序列号地址与文件数据重叠</source>
        <translation>序列号地址与文件数据重叠</translation>
    </message>
    <message>
        <source>开始校验</source>
        <translation>开始校验</translation>
    </message>
    <message>
        <source>校验不一致：首个不一致地址0x%1，共%2字节不一致</source>
        <translation>校验不一致：首个不一致地址0x%1，共%2字节不一致</translation>
    </message>
    <message>
        <source>校验成功：%1字节与文件一致</source>
        <translation>校验成功：%1字节与文件一致</translation>
    </message>
    <message>
        <source>文件中没有数据</source>
        <translation>文件中没有数据</translation>
    </message>
    <message>
        <source>文件校验成功，数据大小：%1字节</source>
        <translation>文件校验成功，数据大小：%1字节</translation>
    </message>
    <message>
        <source>比较%1页：%2页与文件一致，跳过；%3页需要写入</source>
        <translation>比较%1页：%2页与文件一致，跳过；%3页需要写入</translation>
    </message>
    <message>
        <source>芯片中已是该程序：%1页均与文件一致，未擦除、未写入</source>
        <translation>芯片中已是该程序：%1页均与文件一致，未擦除、未写入</translation>
    </message>
    <message>
        <source>正在下载程序</source>
        <translation>正在下载程序</translation>
    </message>
    <message>
        <source>程序下载完成，正在进行编程校验</source>
        <translation>程序下载完成，正在进行编程校验</translation>
    </message>
    <message>
        <source>程序下载成功</source>
        <translation>程序下载成功</translation>
    </message>
    <message>
        <source>正在比较芯片Flash与文件</source>
        <translation>正在比较芯片Flash与文件</translation>
    </message>
    <message>
        <source>芯片拒绝读取Flash（读保护），无法比较，改为完整下载</source>
        <translation>芯片拒绝读取Flash（读保护），无法比较，改为完整下载</translation>
    </message>
    <message>
        <source>程序下载失败：</source>
        <translation>程序下载失败：</translation>
    </message>
    <message>
        <source>开头的页均与文件不一致，停止比较，其余页直接写入</source>
        <translation>开头的页均与文件不一致，停止比较，其余页直接写入</translation>
    </message>
    <message>
        <source>下载失败：序列号地址0x%1处的Flash不是空白，且该页不在本次擦除范围内</source>
        <translation>下载失败：序列号地址0x%1处的Flash不是空白，且该页不在本次擦除范围内</translation>
    </message>
    <message>
        <source>目标地址位于SRAM，无需擦除Flash</source>
        <translation>目标地址位于SRAM，无需擦除Flash</translation>
    </message>
    <message>
        <source>Flash擦除失败：</source>
        <translation>Flash擦除失败：</translation>
    </message>
    <message>
        <source>跳过%1个全为0xFF的数据块（已擦除，无需写入）</source>
        <translation>跳过%1个全为0xFF的数据块（已擦除，无需写入）</translation>
    </message>
    <message>
        <source>校验失败：Memory数据和文件数据不一致</source>
        <translation>校验失败：Memory数据和文件数据不一致</translation>
    </message>
    <message>
        <source>程序校验失败</source>
        <translation>程序校验失败</translation>
    </message>
    <message>
        <source>下载已中止：程序已写入，但校验未完成</source>
        <translation>下载已中止：程序已写入，但校验未完成</translation>
    </message>
    <message>
        <source>程序校验失败：</source>
        <translation>程序校验失败：</translation>
    </message>
    <message>
        <source>正在读Memory，起始地址：0x%1，数据大小：0x%2（%3）字节</source>
        <translation>正在读Memory，起始地址：0x%1，数据大小：0x%2（%3）字节</translation>
    </message>
    <message>
        <source>读Memory已中止：芯片内容未改动</source>
        <translation>读Memory已中止：芯片内容未改动</translation>
    </message>
    <message>
        <source>读Memory失败：</source>
        <translation>读Memory失败：</translation>
    </message>
    <message>
        <source>已擦除0x%1~0x%2，共%3字节</source>
        <translation>已擦除0x%1~0x%2，共%3字节</translation>
    </message>
    <message>
        <source>正在运行程序，跳转地址：0x%01</source>
        <translation>正在运行程序，跳转地址：0x%01</translation>
    </message>
    <message>
        <source>程序运行成功</source>
        <translation>程序运行成功</translation>
    </message>
    <message>
        <source>串口打开失败：</source>
        <translation>串口打开失败：</translation>
    </message>
    <message>
        <source>正在回读可选字节配置</source>
        <translation>正在回读可选字节配置</translation>
    </message>
    <message>
        <source>可选字节回读失败：</source>
        <translation>可选字节回读失败：</translation>
    </message>
    <message>
        <source>回读的可选字节与写入的不一致</source>
        <translation>回读的可选字节与写入的不一致</translation>
    </message>
    <message>
        <source>正在获取可选字节配置</source>
        <translation>正在获取可选字节配置</translation>
    </message>
    <message>
        <source>可选字节配置加载失败：</source>
        <translation>可选字节配置加载失败：</translation>
    </message>
    <message>
        <source>可选字节配置加载成功</source>
        <translation>可选字节配置加载成功</translation>
    </message>
    <message>
        <source>可选字节配置保存失败，</source>
        <translation>可选字节配置保存失败，</translation>
    </message>
    <message>
        <source>可选字节保存成功</source>
        <translation>可选字节保存成功</translation>
    </message>
    <message>
        <source>波特率%1设置失败：</source>
        <translation>波特率%1设置失败：</translation>
    </message>
    <message>
        <source>自动波特率握手失败</source>
        <translation>自动波特率握手失败</translation>
    </message>
    <message>
        <source>USB握手失败</source>
        <translation>USB握手失败</translation>
    </message>
    <message>
        <source>USB握手失败，芯片没有响应</source>
        <translation>USB握手失败，芯片没有响应</translation>
    </message>
    <message>
        <source>USB握手失败，应答ACK错误</source>
        <translation>USB握手失败，应答ACK错误</translation>
    </message>
    <message>
        <source>正在获取设备ID</source>
        <translation>正在获取设备ID</translation>
    </message>
    <message>
        <source>获取设备ID失败：</source>
        <translation>获取设备ID失败：</translation>
    </message>
    <message>
        <source>正在获取BootLoader版本</source>
        <translation>正在获取BootLoader版本</translation>
    </message>
    <message>
        <source>获取BootLoader版本失败：</source>
        <translation>获取BootLoader版本失败：</translation>
    </message>
    <message>
        <source>正在获取Flash大小</source>
        <translation>正在获取Flash大小</translation>
    </message>
    <message>
        <source>获取Flash大小失败：</source>
        <translation>获取Flash大小失败：</translation>
    </message>
    <message>
        <source>USB连接失败</source>
        <translation>USB连接失败</translation>
    </message>
    <message>
        <source>USB连接失败, Failed to claim interface</source>
        <translation>USB连接失败, Failed to claim interface</translation>
    </message>
    <message>
        <source>USB发送数据错误</source>
        <translation>USB发送数据错误</translation>
    </message>
    <message>
        <source>%1格式错误（dtr=0或1、rts=0或1、wait=毫秒，用逗号分隔）：%2</source>
        <translation>%1格式错误（dtr=0或1、rts=0或1、wait=毫秒，用逗号分隔）：%2</translation>
    </message>
    <message>
        <source>未知的启动方式：%1</source>
        <translation>未知的启动方式：%1</translation>
    </message>
    <message>
        <source>进入序列</source>
        <translation>进入序列</translation>
    </message>
    <message>
        <source>退出序列</source>
        <translation>退出序列</translation>
    </message>
    <message>
        <source>Flash %1-%2，SRAM %3-%4</source>
        <translation>Flash %1-%2，SRAM %3-%4</translation>
    </message>
    <message>
        <source>，可选字节%1</source>
        <translation>，可选字节%1</translation>
    </message>
    <message>
        <source>没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，见README的Install一节），然后重新插入芯片</source>
        <translation>没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，见README的Install一节），然后重新插入芯片</translation>
    </message>
    <message>
        <source>没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），或检查VID和PID</source>
        <translation>没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），或检查VID和PID</translation>
    </message>
    <message>
        <source>无法打开网络串口%1：请检查主机和端口、串口服务器是否在运行，rfc2217://还需服务器支持RFC 2217</source>
        <translation>无法打开网络串口%1：请检查主机和端口、串口服务器是否在运行，rfc2217://还需服务器支持RFC 2217</translation>
    </message>
    <message>
        <source>没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，然后重新登录</source>
        <translation>没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，然后重新登录</translation>
    </message>
    <message>
        <source>没有权限打开%1：它属于%2:%3，权限%4，你所在的用户组都不能打开；VM32适配器请安装udev规则70-vmisp.rules（见README的Install一节），或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）</source>
        <translation>没有权限打开%1：它属于%2:%3，权限%4，你所在的用户组都不能打开；VM32适配器请安装udev规则70-vmisp.rules（见README的Install一节），或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）</translation>
    </message>
    <message>
        <source>%1正被另一个程序占用（进程%2，%3）：请关闭它后重试</source>
        <translation>%1正被另一个程序占用（进程%2，%3）：请关闭它后重试</translation>
    </message>
    <message>
        <source>%1正被另一个程序占用：请关闭它后重试</source>
        <translation>%1正被另一个程序占用：请关闭它后重试</translation>
    </message>
    <message>
        <source>与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，让芯片复位进入Bootloader后重新开始</source>
        <translation>与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，让芯片复位进入Bootloader后重新开始</translation>
    </message>
    <message>
        <source>该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线；请把启动方式设为“无”，手动让芯片进入Bootloader</source>
        <translation>该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线；请把启动方式设为“无”，手动让芯片进入Bootloader</translation>
    </message>
    <message>
        <source>端口%1上没有芯片应答同步：请确认选对了端口，让芯片复位进入Bootloader，或使用首次连接时的波特率</source>
        <translation>端口%1上没有芯片应答同步：请确认选对了端口，让芯片复位进入Bootloader，或使用首次连接时的波特率</translation>
    </message>
    <message>
        <source>芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入Bootloader后重新连接</source>
        <translation>芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入Bootloader后重新连接</translation>
    </message>
    <message>
        <source>请让芯片复位进入Bootloader后重新连接</source>
        <translation>请让芯片复位进入Bootloader后重新连接</translation>
    </message>
    <message>
        <source>写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，重新连接后加载可选字节确认</source>
        <translation>写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，重新连接后加载可选字节确认</translation>
    </message>
    <message>
        <source>芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时可稍后再试</source>
        <translation>芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时可稍后再试</translation>
    </message>
    <message>
        <source>芯片型号%1可能选错了：芯片没有像%1那样应答Flash大小的读取；工具无法自行识别型号，请选择芯片的真实型号</source>
        <translation>芯片型号%1可能选错了：芯片没有像%1那样应答Flash大小的读取；工具无法自行识别型号，请选择芯片的真实型号</translation>
    </message>
    <message>
        <source>芯片型号%1可能选错了：芯片没有像%1那样应答可选字节的读取；工具无法自行识别型号，请选择芯片的真实型号</source>
        <translation>芯片型号%1可能选错了：芯片没有像%1那样应答可选字节的读取；工具无法自行识别型号，请选择芯片的真实型号</translation>
    </message>
    <message>
        <source>读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）</source>
        <translation>读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）</translation>
    </message>
    <message>
        <source>芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。在可选字节页把RDP改为0xAA可解除，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件</source>
        <translation>芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。在可选字节页把RDP改为0xAA可解除，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件</translation>
    </message>
    <message>
        <source>%1不在这颗%2的存储空间内（%3）</source>
        <translation>%1不在这颗%2的存储空间内（%3）</translation>
    </message>
    <message>
        <source>固件文件不存在或无法读取：请检查文件路径，或用“浏览”重新选择文件</source>
        <translation>固件文件不存在或无法读取：请检查文件路径，或用“浏览”重新选择文件</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>地址</translation>
    </message>
    <message>
        <source>可选字节保存失败：SDK起始地址值转换失败</source>
        <translation>可选字节保存失败：SDK起始地址值转换失败</translation>
    </message>
    <message>
        <source>可选字节保存失败：SDK结束地址值转换失败</source>
        <translation>可选字节保存失败：SDK结束地址值转换失败</translation>
    </message>
    <message>
        <source>选中</source>
        <translation>选中</translation>
    </message>
    <message>
        <source>未选中</source>
        <translation>未选中</translation>
    </message>
    <message>
        <source>%1：%2 → %3</source>
        <translation>%1：%2 → %3</translation>
    </message>
    <message>
        <source>ELF文件格式错误：不是ELF文件</source>
        <translation>ELF文件格式错误：不是ELF文件</translation>
    </message>
    <message>
        <source>ELF文件不是32位小端ARM可执行文件</source>
        <translation>ELF文件不是32位小端ARM可执行文件</translation>
    </message>
    <message>
        <source>ELF文件程序头读取失败</source>
        <translation>ELF文件程序头读取失败</translation>
    </message>
    <message>
        <source>ELF程序段数据超出文件范围，程序头：%1</source>
        <translation>ELF程序段数据超出文件范围，程序头：%1</translation>
    </message>
    <message>
        <source>ELF程序段地址重叠，程序头：%1和%2</source>
        <translation>ELF程序段地址重叠，程序头：%1和%2</translation>
    </message>
    <message>
        <source>ELF程序段读取失败，程序头：%1</source>
        <translation>ELF程序段读取失败，程序头：%1</translation>
    </message>
    <message>
        <source>文件校验错误，文件为空</source>
        <translation>文件校验错误，文件为空</translation>
    </message>
    <message>
        <source>数据行地址重复，行号：%1</source>
        <translation>数据行地址重复，行号：%1</translation>
    </message>
    <message>
        <source>数据行地址错误，行号：%1</source>
        <translation>数据行地址错误，行号：%1</translation>
    </message>
    <message>
        <source>设备忙：正在连接设备，请稍后重试</source>
        <translation>设备忙：正在连接设备，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在断开连接，请稍后重试</source>
        <translation>设备忙：正在断开连接，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在下载文件，请稍后重试</source>
        <translation>设备忙：正在下载文件，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在读Memory，请稍后重试</source>
        <translation>设备忙：正在读Memory，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在加载可选字节配置，请稍后重试</source>
        <translation>设备忙：正在加载可选字节配置，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在配置可选字节，请稍后重试</source>
        <translation>设备忙：正在配置可选字节，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在擦除Flash，请稍后重试</source>
        <translation>设备忙：正在擦除Flash，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在校验，请稍后重试</source>
        <translation>设备忙：正在校验，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在监听设备，请稍后重试</source>
        <translation>设备忙：正在监听设备，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：正在启动程序，请稍后重试</source>
        <translation>设备忙：正在启动程序，请稍后重试</translation>
    </message>
    <message>
        <source>设备忙：未知工作类型</source>
        <translation>设备忙：未知工作类型</translation>
    </message>
    <message>
        <source>内部错误：请求与工作类型不符</source>
        <translation>内部错误：请求与工作类型不符</translation>
    </message>
    <message>
        <source>设备断开连接</source>
        <translation>设备断开连接</translation>
    </message>
    <message>
        <source>进入：%1
退出：%2</source>
        <translation>进入：%1
退出：%2</translation>
    </message>
    <message>
        <source>启动方式：</source>
        <translation>启动方式：</translation>
    </message>
    <message>
        <source>进入序列：</source>
        <translation>进入序列：</translation>
    </message>
    <message>
        <source>退出序列：</source>
        <translation>退出序列：</translation>
    </message>
    <message>
        <source>自动编程（逐块板卡连接、下载、断开）</source>
        <translation>自动编程（逐块板卡连接、下载、断开）</translation>
    </message>
    <message>
        <source>自动编程需要独占端口：请先断开连接</source>
        <translation>自动编程需要独占端口：请先断开连接</translation>
    </message>
    <message>
        <source>自动编程只用于串口：USB Bootloader在每次复位后会离开总线</source>
        <translation>自动编程只用于串口：USB Bootloader在每次复位后会离开总线</translation>
    </message>
    <message>
        <source>自动编程开始：端口%1，芯片型号%2，文件%3</source>
        <translation>自动编程开始：端口%1，芯片型号%2，文件%3</translation>
    </message>
    <message>
        <source>自动编程结束：通过%1块，失败%2块，已编程%3块</source>
        <translation>自动编程结束：通过%1块，失败%2块，已编程%3块</translation>
    </message>
    <message>
        <source>开始自动编程</source>
        <translation>开始自动编程</translation>
    </message>
    <message>
        <source>未开始</source>
        <translation>未开始</translation>
    </message>
    <message>
        <source>按“开始自动编程”后，每块板卡接入即自动下载</source>
        <translation>按“开始自动编程”后，每块板卡接入即自动下载</translation>
    </message>
    <message>
        <source>停止自动编程</source>
        <translation>停止自动编程</translation>
    </message>
    <message>
        <source>等待芯片</source>
        <translation>等待芯片</translation>
    </message>
    <message>
        <source>等待%1上的芯片应答</source>
        <translation>等待%1上的芯片应答</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>正在停止...</translation>
    </message>
    <message>
        <source>编程中</source>
        <translation>编程中</translation>
    </message>
    <message>
        <source>正在下载，请勿取下板卡</source>
        <translation>正在下载，请勿取下板卡</translation>
    </message>
    <message>
        <source>下载失败：芯片在下载开始前已断开</source>
        <translation>下载失败：芯片在下载开始前已断开</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>失败</translation>
    </message>
    <message>
        <source>已编程</source>
        <translation>已编程</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>通过</translation>
    </message>
    <message>
        <source>第%1块板卡：%2，芯片ID %3，用时%4秒</source>
        <translation>第%1块板卡：%2，芯片ID %3，用时%4秒</translation>
    </message>
    <message>
        <source>：</source>
        <translation>：</translation>
    </message>
    <message>
        <source>自动编程已停止</source>
        <translation>自动编程已停止</translation>
    </message>
    <message>
        <source>HEX|BIN文件(*.hex *.bin *.HEX *.BIN)</source>
        <translation>HEX|BIN文件(*.hex *.bin *.HEX *.BIN)</translation>
    </message>
    <message>
        <source>所有固件文件(%1)</source>
        <translation>所有固件文件(%1)</translation>
    </message>
    <message>
        <source>串口，或网络串口 rfc2217://主机:端口、socket://主机:端口</source>
        <translation>串口，或网络串口 rfc2217://主机:端口、socket://主机:端口</translation>
    </message>
    <message>
        <source>对象创建失败</source>
        <translation>对象创建失败</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>值</source>
        <translation>值</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>描述</translation>
    </message>
    <message>
        <source>大端</source>
        <translation>大端</translation>
    </message>
    <message>
        <source>小端</source>
        <translation>小端</translation>
    </message>
    <message>
        <source>正在扫描串口设备</source>
        <translation>正在扫描串口设备</translation>
    </message>
    <message>
        <source>Tips: 仅在BIN文件下有效</source>
        <translation>Tips: 仅在BIN文件下有效</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>串口设置</translation>
    </message>
    <message>
        <source>USB设置</source>
        <translation>USB设置</translation>
    </message>
    <message>
        <source>检测到软件串口配置信息已修改，请确认芯片已复位</source>
        <translation>检测到软件串口配置信息已修改，请确认芯片已复位</translation>
    </message>
    <message>
        <source>连接中...</source>
        <translation>连接中...</translation>
    </message>
    <message>
        <source>PID转换错误</source>
        <translation>PID转换错误</translation>
    </message>
    <message>
        <source>VID转换错误</source>
        <translation>VID转换错误</translation>
    </message>
    <message>
        <source>没有可用的串口：请插入串口适配器</source>
        <translation>没有可用的串口：请插入串口适配器</translation>
    </message>
    <message>
        <source>所选串口%1已不存在：请重新插入适配器，或选择其他串口</source>
        <translation>所选串口%1已不存在：请重新插入适配器，或选择其他串口</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>断开</translation>
    </message>
    <message>
        <source>与芯片的连接已丢失：芯片不再应答，或端口已关闭、适配器已拔出；请让芯片复位进入Bootloader后重新连接</source>
        <translation>与芯片的连接已丢失：芯片不再应答，或端口已关闭、适配器已拔出；请让芯片复位进入Bootloader后重新连接</translation>
    </message>
    <message>
        <source>等待%1</source>
        <translation>等待%1</translation>
    </message>
    <message>
        <source>%1已拔出，插回后自动选中</source>
        <translation>%1已拔出，插回后自动选中</translation>
    </message>
    <message>
        <source>串口设备扫描完成，共扫描到 %1 个串口设备</source>
        <translation>串口设备扫描完成，共扫描到 %1 个串口设备</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>保存日志</translation>
    </message>
    <message>
        <source>打开文件失败</source>
        <translation>打开文件失败</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>保存成功</translation>
    </message>
    <message>
        <source>警告</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>设备正在工作中，强制退出可能造成预期之外的错误，是否继续？</source>
        <translation>设备正在工作中，强制退出可能造成预期之外的错误，是否继续？</translation>
    </message>
    <message>
        <source>选择文件</source>
        <translation>选择文件</translation>
    </message>
    <message>
        <source>下载中...</source>
        <translation>下载中...</translation>
    </message>
    <message>
        <source>文件路径不能为空</source>
        <translation>文件路径不能为空</translation>
    </message>
    <message>
        <source>起始地址不能为空</source>
        <translation>起始地址不能为空</translation>
    </message>
    <message>
        <source>地址格式错误或者非法地址</source>
        <translation>地址格式错误或者非法地址</translation>
    </message>
    <message>
        <source>地址不能为空</source>
        <translation>地址不能为空</translation>
    </message>
    <message>
        <source>数据大小不能为空</source>
        <translation>数据大小不能为空</translation>
    </message>
    <message>
        <source>数据大小错误或者非法数据大小</source>
        <translation>数据大小错误或者非法数据大小</translation>
    </message>
    <message>
        <source>读取中...</source>
        <translation>读取中...</translation>
    </message>
    <message>
        <source>读取成功：起始地址0x%1，大小%2字节</source>
        <translation>读取成功：起始地址0x%1，大小%2字节</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>另存为...</source>
        <translation>另存为...</translation>
    </message>
    <message>
        <source>保存数据</source>
        <translation>保存数据</translation>
    </message>
    <message>
        <source>打开文件失败：</source>
        <translation>打开文件失败：</translation>
    </message>
    <message>
        <source>保存数据失败：</source>
        <translation>保存数据失败：</translation>
    </message>
    <message>
        <source>数据已保存：%1（%2字节）</source>
        <translation>数据已保存：%1（%2字节）</translation>
    </message>
    <message>
        <source>组件对象为空</source>
        <translation>组件对象为空</translation>
    </message>
    <message>
        <source>可选字节配置未加载，请先加载配置</source>
        <translation>可选字节配置未加载，请先加载配置</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>保存可选字节配置后，会和设备断开连接，是否继续？</source>
        <translation>保存可选字节配置后，会和设备断开连接，是否继续？</translation>
    </message>
    <message>
        <source>与芯片中的值相比没有改动</source>
        <translation>与芯片中的值相比没有改动</translation>
    </message>
    <message>
        <source>将改动：</source>
        <translation>将改动：</translation>
    </message>
    <message>
        <source>警告：读保护会阻止读取Flash；在此类芯片上，再次降低读保护等级可能会擦除Flash</source>
        <translation>警告：读保护会阻止读取Flash；在此类芯片上，再次降低读保护等级可能会擦除Flash</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>界面语言</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>界面语言已设为%1，重新启动VMISP后生效</source>
        <translation>界面语言已设为%1，重新启动VMISP后生效</translation>
    </message>
    <message>
        <source>下载失败：</source>
        <translation>下载失败：</translation>
    </message>
    <message>
        <source>校验失败：</source>
        <translation>校验失败：</translation>
    </message>
    <message>
        <source>下载已中止：Flash中的程序不完整，请重新下载后再运行</source>
        <translation>下载已中止：Flash中的程序不完整，请重新下载后再运行</translation>
    </message>
    <message>
        <source>校验已中止：芯片内容未改动</source>
        <translation>校验已中止：芯片内容未改动</translation>
    </message>
    <message>
        <source>下载已中止：芯片内容未改动</source>
        <translation>下载已中止：芯片内容未改动</translation>
    </message>
    <message>
        <source>DTR→复位，RTS→BOOT0</source>
        <translation>DTR→复位，RTS→BOOT0</translation>
    </message>
    <message>
        <source>DTR→复位，RTS→BOOT0（反相）</source>
        <translation>DTR→复位，RTS→BOOT0（反相）</translation>
    </message>
    <message>
        <source>RTS→复位，DTR→BOOT0</source>
        <translation>RTS→复位，DTR→BOOT0</translation>
    </message>
    <message>
        <source>RTS→复位，DTR→BOOT0（反相）</source>
        <translation>RTS→复位，DTR→BOOT0（反相）</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>自定义</translation>
    </message>
    <message>
        <source>BOOT0=0，nBOOT1=0/1：Main Flash启动</source>
        <translation>BOOT0=0，nBOOT1=0/1：Main Flash启动</translation>
    </message>
    <message>
        <source>BOOT0=1，nBOOT1=0：SRAM启动</source>
        <translation>BOOT0=1，nBOOT1=0：SRAM启动</translation>
    </message>
    <message>
        <source>BOOT0=1，nBOOT1=1：System Memory启动</source>
        <translation>BOOT0=1，nBOOT1=1：System Memory启动</translation>
    </message>
    <message>
        <source>未选中：GPIO功能</source>
        <translation>未选中：GPIO功能</translation>
    </message>
    <message>
        <source>选中：仅复位输入</source>
        <translation>选中：仅复位输入</translation>
    </message>
    <message>
        <source>未选中：硬件WWDG</source>
        <translation>未选中：硬件WWDG</translation>
    </message>
    <message>
        <source>选中：软件WWDG</source>
        <translation>选中：软件WWDG</translation>
    </message>
    <message>
        <source>未选中：硬件IWDG</source>
        <translation>未选中：硬件IWDG</translation>
    </message>
    <message>
        <source>选中：软件IWDG</source>
        <translation>选中：软件IWDG</translation>
    </message>
    <message>
        <source>0：BOR上升阈值为2.0V，下降阈值为1.9V</source>
        <translation>0：BOR上升阈值为2.0V，下降阈值为1.9V</translation>
    </message>
    <message>
        <source>1：BOR上升阈值为2.4V，下降阈值为2.3V</source>
        <translation>1：BOR上升阈值为2.4V，下降阈值为2.3V</translation>
    </message>
    <message>
        <source>2：BOR上升阈值为3.6V，下降阈值为3.5V</source>
        <translation>2：BOR上升阈值为3.6V，下降阈值为3.5V</translation>
    </message>
    <message>
        <source>3：BOR上升阈值为4.0V，下降阈值为3.9V</source>
        <translation>3：BOR上升阈值为4.0V，下降阈值为3.9V</translation>
    </message>
    <message>
        <source>0：BOR上升阈值为1.8V，下降阈值为1.7V</source>
        <translation>0：BOR上升阈值为1.8V，下降阈值为1.7V</translation>
    </message>
    <message>
        <source>1：BOR上升阈值为2.0V，下降阈值为1.9V</source>
        <translation>1：BOR上升阈值为2.0V，下降阈值为1.9V</translation>
    </message>
    <message>
        <source>2：BOR上升阈值为2.2V，下降阈值为2.1V</source>
        <translation>2：BOR上升阈值为2.2V，下降阈值为2.1V</translation>
    </message>
    <message>
        <source>3：BOR上升阈值为2.4V，下降阈值为2.3V</source>
        <translation>3：BOR上升阈值为2.4V，下降阈值为2.3V</translation>
    </message>
    <message>
        <source>4：BOR上升阈值为2.6V，下降阈值为2.5V</source>
        <translation>4：BOR上升阈值为2.6V，下降阈值为2.5V</translation>
    </message>
    <message>
        <source>5：BOR上升阈值为2.8V，下降阈值为2.7V</source>
        <translation>5：BOR上升阈值为2.8V，下降阈值为2.7V</translation>
    </message>
    <message>
        <source>6：BOR上升阈值为3.0V，下降阈值为2.9V</source>
        <translation>6：BOR上升阈值为3.0V，下降阈值为2.9V</translation>
    </message>
    <message>
        <source>7：BOR上升阈值为3.2V，下降阈值为3.1V</source>
        <translation>7：BOR上升阈值为3.2V，下降阈值为3.1V</translation>
    </message>
    <message>
        <source>未选中：不使能</source>
        <translation>未选中：不使能</translation>
    </message>
    <message>
        <source>选中：使能</source>
        <translation>选中：使能</translation>
    </message>
    <message>
        <source>0xAA：Level0，读保护无效</source>
        <translation>0xAA：Level0，读保护无效</translation>
    </message>
    <message>
        <source>0xBB：Level1，读保护有效</source>
        <translation>0xBB：Level1，读保护有效</translation>
    </message>
    <message>
        <source>SDK区起始地址</source>
        <translation>SDK区起始地址</translation>
    </message>
    <message>
        <source>SDK区结束地址</source>
        <translation>SDK区结束地址</translation>
    </message>
    <message>
        <source>未选中：有写保护，不允许进行program和erase</source>
        <translation>未选中：有写保护，不允许进行program和erase</translation>
    </message>
    <message>
        <source>选中：无写保护</source>
        <translation>选中：无写保护</translation>
    </message>
    <message>
        <source>基地址行格式长度错误，行号：</source>
        <translation>基地址行格式长度错误，行号：</translation>
    </message>
    <message>
        <source>基地址行数据长度错误，行号：</source>
        <translation>基地址行数据长度错误，行号：</translation>
    </message>
    <message>
        <source>基地址行数据类型错误，行号：</source>
        <translation>基地址行数据类型错误，行号：</translation>
    </message>
    <message>
        <source>基地址行校验码错误，行号：</source>
        <translation>基地址行校验码错误，行号：</translation>
    </message>
    <message>
        <source>基地址转换失败，行号：</source>
        <translation>基地址转换失败，行号：</translation>
    </message>
    <message>
        <source>数据行长度不符合要求，行号：</source>
        <translation>数据行长度不符合要求，行号：</translation>
    </message>
    <message>
        <source>数据行长度错误，行号：</source>
        <translation>数据行长度错误，行号：</translation>
    </message>
    <message>
        <source>数据行校验码错误，行号：</source>
        <translation>数据行校验码错误，行号：</translation>
    </message>
    <message>
        <source>文件缺少结束记录，行号：</source>
        <translation>文件缺少结束记录，行号：</translation>
    </message>
    <message>
        <source>文件读取失败</source>
        <translation>文件读取失败</translation>
    </message>
    <message>
        <source>数据行格式错误，行号：</source>
        <translation>数据行格式错误，行号：</translation>
    </message>
    <message>
        <source>数据行类型错误，行号：</source>
        <translation>数据行类型错误，行号：</translation>
    </message>
    <message>
        <source>数据行数量错误，行号：</source>
        <translation>数据行数量错误，行号：</translation>
    </message>
    <message>
        <source>发送数据（长度： %1 ）： &quot;%2&quot;</source>
        <translation>发送数据（长度： %1 ）： &quot;%2&quot;</translation>
    </message>
    <message>
        <source>接收数据（长度： %1 ）： &quot;%2&quot;</source>
        <translation>接收数据（长度： %1 ）： &quot;%2&quot;</translation>
    </message>
    <message>
        <source>丢弃迟到的数据（长度： %1 ）： &quot;%2&quot;</source>
        <translation>丢弃迟到的数据（长度： %1 ）： &quot;%2&quot;</translation>
    </message>
    <message>
        <source>单字节等待超时时间： %1</source>
        <translation>单字节等待超时时间： %1</translation>
    </message>
    <message>
        <source>串口低延迟模式： 已开启</source>
        <translation>串口低延迟模式： 已开启</translation>
    </message>
    <message>
        <source>串口低延迟模式： 不支持</source>
        <translation>串口低延迟模式： 不支持</translation>
    </message>
    <message>
        <source>发起设备监听失败： &quot;%1&quot;</source>
        <translation>发起设备监听失败： &quot;%1&quot;</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>中文</translation>
    </message>
    <message>
        <source>英语</source>
        <translation>英语</translation>
    </message>
    <message>
        <source>获取设备ID</source>
        <translation>获取设备ID</translation>
    </message>
    <message>
        <source>获取BootLoader版本</source>
        <translation>获取BootLoader版本</translation>
    </message>
    <message>
        <source>网络串口%1上没有芯片应答同步：请确认串口服务器的端口接到了芯片，芯片处于Bootloader中；网络链路慢时请增加重试次数</source>
        <translation>网络串口%1上没有芯片应答同步：请确认串口服务器的端口接到了芯片，芯片处于Bootloader中；网络链路慢时请增加重试次数</translation>
    </message>
    <message>
        <source>网络串口%1没有返回数据：网络链路、串口服务器或芯片停止了应答；请检查服务器，让芯片复位进入Bootloader后重试</source>
        <translation>网络串口%1没有返回数据：网络链路、串口服务器或芯片停止了应答；请检查服务器，让芯片复位进入Bootloader后重试</translation>
    </message>
    <message>
        <source>芯片的应答来得比链路此前的表现更晚：链路较慢或电脑繁忙；增加重试次数可等待迟到的应答并重试</source>
        <translation>芯片的应答来得比链路此前的表现更晚：链路较慢或电脑繁忙；增加重试次数可等待迟到的应答并重试</translation>
    </message>
    <message>
        <source>Intel HEX</source>
        <translation>Intel HEX</translation>
    </message>
    <message>
        <source>二进制</source>
        <translation>二进制</translation>
    </message>
    <message>
        <source>ELF</source>
        <translation>ELF</translation>
    </message>
    <message>
        <source>S-record</source>
        <translation>S-record</translation>
    </message>
    <message>
        <source>%1文件(%2)</source>
        <translation>%1文件(%2)</translation>
    </message>
    <message>
        <source>文件类型不支持：只能下载%1文件</source>
        <translation>文件类型不支持：只能下载%1文件</translation>
    </message>
    <message>
        <source>%1或%2</source>
        <translation>%1或%2</translation>
    </message>
    <message>
        <source>、</source>
        <translation>、</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>用法：vmisp [--lang zh|en] [FILE]
VMISP窗口：识别处于ROM Bootloader中的VM32芯片，烧录固件、读取存储器、编辑可选字节，
经串口适配器或USB连接。
  FILE            固件文件（.hex、.bin、.elf/.axf、.srec/.s19/.s28/.s37/.mot），
                  放到程序编程页
  --lang zh|en    窗口语言；默认为窗口中选择的语言，否则随系统区域设置
                  （C和POSIX为中文）
  -h, --help      本帮助
      --version   版本
也接受Qt自身的选项（-platform、-style等）。命令行完成同样的任务：vmisp-cli --help。
</source>
        <translation>用法：vmisp [--lang zh|en] [FILE]
VMISP窗口：识别处于ROM Bootloader中的VM32芯片，烧录固件、读取存储器、编辑可选字节，
经串口适配器或USB连接。
  FILE            固件文件（.hex、.bin、.elf/.axf、.srec/.s19/.s28/.s37/.mot），
                  放到程序编程页
  --lang zh|en    窗口语言；默认为窗口中选择的语言，否则随系统区域设置
                  （C和POSIX为中文）
  -h, --help      本帮助
      --version   版本
也接受Qt自身的选项（-platform、-style等）。命令行完成同样的任务：vmisp-cli --help。
</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>完成</translation>
    </message>
    <message>
        <source>失败</source>
        <comment>vmisp-cli</comment>
        <translation>失败</translation>
    </message>
    <message>
        <source>vmisp-cli结束时没有给出结果</source>
        <translation>vmisp-cli结束时没有给出结果</translation>
    </message>
    <message>
        <source>%1只能在一个端口上运行；多个端口只用于info、write、verify、erase和ob set</source>
        <translation>%1只能在一个端口上运行；多个端口只用于info、write、verify、erase和ob set</translation>
    </message>
    <message>
        <source>多块板卡须从文件读取固件，不能从标准输入（-）读取</source>
        <translation>多块板卡须从文件读取固件，不能从标准输入（-）读取</translation>
    </message>
    <message>
        <source>--serial-start须与--serial ADDR和--serial-file FILE一起使用</source>
        <translation>--serial-start须与--serial ADDR和--serial-file FILE一起使用</translation>
    </message>
    <message>
        <source>没有与%1:%2匹配的串口（见vmisp-cli ports）</source>
        <translation>没有与%1:%2匹配的串口（见vmisp-cli ports）</translation>
    </message>
    <message>
        <source>%2块板卡中%1块成功</source>
        <translation>%2块板卡中%1块成功</translation>
    </message>
    <message>
        <source>ports只接受--json</source>
        <translation>ports只接受--json</translation>
    </message>
    <message>
        <source>info只接受--json</source>
        <translation>info只接受--json</translation>
    </message>
    <message>
        <source>erase接受--all，或ADDRESS和SIZE，不能同时给出</source>
        <translation>erase接受--all，或ADDRESS和SIZE，不能同时给出</translation>
    </message>
    <message>
        <source>erase接受--all，或ADDRESS和SIZE</source>
        <translation>erase接受--all，或ADDRESS和SIZE</translation>
    </message>
    <message>
        <source>erase按整页擦除：ADDRESS和SIZE须为0x%1的非零倍数</source>
        <translation>erase按整页擦除：ADDRESS和SIZE须为0x%1的非零倍数</translation>
    </message>
    <message>
        <source>0x%1 + 0x%2不在Flash内（0x%3起，%5最多%4 KB）</source>
        <translation>0x%1 + 0x%2不在Flash内（0x%3起，%5最多%4 KB）</translation>
    </message>
    <message>
        <source>0x%1 + 0x%2超出了这颗芯片的Flash（%3）</source>
        <translation>0x%1 + 0x%2超出了这颗芯片的Flash（%3）</translation>
    </message>
    <message>
        <source>go只接受一个ADDRESS</source>
        <translation>go只接受一个ADDRESS</translation>
    </message>
    <message>
        <source>%1 %2：既不是0x加1到8位十六进制数，也不是无前导零的十进制数</source>
        <translation>%1 %2：既不是0x加1到8位十六进制数，也不是无前导零的十进制数</translation>
    </message>
    <message>
        <source>%1需要端口名</source>
        <translation>%1需要端口名</translation>
    </message>
    <message>
        <source>--ports-matching接受VID:PID，例如0x0403:0x6001或0403:6001</source>
        <translation>--ports-matching接受VID:PID，例如0x0403:0x6001或0403:6001</translation>
    </message>
    <message>
        <source>--baud需要一个正的十进制波特率</source>
        <translation>--baud需要一个正的十进制波特率</translation>
    </message>
    <message>
        <source>%1需要芯片型号</source>
        <translation>%1需要芯片型号</translation>
    </message>
    <message>
        <source>--usb接受VID:PID，例如%1或%2</source>
        <translation>--usb接受VID:PID，例如%1或%2</translation>
    </message>
    <message>
        <source>%1需要一个序列，例如rts=1,dtr=1,wait=100,dtr=0</source>
        <translation>%1需要一个序列，例如rts=1,dtr=1,wait=100,dtr=0</translation>
    </message>
    <message>
        <source>--retries需要0到100的十进制次数</source>
        <translation>--retries需要0到100的十进制次数</translation>
    </message>
    <message>
        <source>--lang接受zh或en</source>
        <translation>--lang接受zh或en</translation>
    </message>
    <message>
        <source>未知选项%1</source>
        <translation>未知选项%1</translation>
    </message>
    <message>
        <source>%1需要一个值</source>
        <translation>%1需要一个值</translation>
    </message>
    <message>
        <source>--boot-seq和--exit-seq驱动串口适配器的控制线；USB没有控制线</source>
        <translation>--boot-seq和--exit-seq驱动串口适配器的控制线；USB没有控制线</translation>
    </message>
    <message>
        <source>没有给出命令（见--help）</source>
        <translation>没有给出命令（见--help）</translation>
    </message>
    <message>
        <source>用法：vmisp-cli ports [--json]
列出串口，包括正在运行的虚拟芯片（vm32sim）和USB上的Bootloader：设备路径、
系统已知的USB VID:PID和序列号（未知时为-）以及描述，以制表符分隔。
--json以JSON数组输出同样内容。
示例：vmisp-cli ports --json
</source>
        <translation>用法：vmisp-cli ports [--json]
列出串口，包括正在运行的虚拟芯片（vm32sim）和USB上的Bootloader：设备路径、
系统已知的USB VID:PID和序列号（未知时为-）以及描述，以制表符分隔。
--json以JSON数组输出同样内容。
示例：vmisp-cli ports --json
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL info [--json]
连接芯片，打印芯片型号、芯片ID、Bootloader版本、Flash大小和内核。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 info
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL info [--json]
连接芯片，打印芯片型号、芯片ID、Bootloader版本、Flash大小和内核。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 info
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL verify FILE [--address A] [--format F] [--json]
                                        [--report FILE]
在write --verify回读的范围上比较芯片与FILE，不写入任何数据。FILE、--address和--format
与write相同。有差异时打印首个不一致的地址和不一致的字节数，退出码为1（code verify_failed）。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 verify app.hex
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL verify FILE [--address A] [--format F] [--json]
                                        [--report FILE]
在write --verify回读的范围上比较芯片与FILE，不写入任何数据。FILE、--address和--format
与write相同。有差异时打印首个不一致的地址和不一致的字节数，退出码为1（code verify_failed）。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 verify app.hex
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL read ADDRESS SIZE [--output FILE] [--width 8|16|32]
                                      [--endian little|big] [--json]
从ADDRESS读取SIZE字节。不带--output时打印存储表（地址，然后是按数据宽度（默认32）和
字节序（默认little）排列的值）。FILE以.bin结尾得到原始字节，.hex得到Intel HEX文件，
.srec（或.s37、.mot）得到32位地址的S-record，-把原始字节写到标准输出。
--json以JSON输出结果：ok、address、bytes、seconds、十六进制的数据（不带--output时），
或error、code和hint。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 read 0x08000000 0x400 --output dump.bin
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL read ADDRESS SIZE [--output FILE] [--width 8|16|32]
                                      [--endian little|big] [--json]
从ADDRESS读取SIZE字节。不带--output时打印存储表（地址，然后是按数据宽度（默认32）和
字节序（默认little）排列的值）。FILE以.bin结尾得到原始字节，.hex得到Intel HEX文件，
.srec（或.s37、.mot）得到32位地址的S-record，-把原始字节写到标准输出。
--json以JSON输出结果：ok、address、bytes、seconds、十六进制的数据（不带--output时），
或error、code和hint。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 read 0x08000000 0x400 --output dump.bin
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL erase --all
      vmisp-cli -p PORT -c MODEL erase ADDRESS SIZE
擦除Flash页（每页1024字节）：--all擦除所有页，否则擦除从ADDRESS起SIZE字节内的页；
两者都必须是0x400的倍数且位于Flash内。只有整个Flash的范围才以整片擦除发出。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 erase 0x08004000 0x800
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL erase --all
      vmisp-cli -p PORT -c MODEL erase ADDRESS SIZE
擦除Flash页（每页1024字节）：--all擦除所有页，否则擦除从ADDRESS起SIZE字节内的页；
两者都必须是0x400的倍数且位于Flash内。只有整个Flash的范围才以整片擦除发出。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 erase 0x08004000 0x800
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL ob show [--json]
      vmisp-cli -p PORT -c MODEL ob set NAME=VALUE ...
show按可选字节编辑器的每一项输出一行NAME=VALUE。set加载可选字节，修改指定的项并保存；
写入后芯片复位。
取值：标志位和WRPn为0或1，BOR_LEV为等级，RDP为0xAA或0xBB，SDK_START和SDK_END
与在编辑器中输入的一样（VM32C100、VM32C300和VM32E500为十六进制；VM32C200和VM32D400
为十进制，或以0x开头的十六进制）；超出其5位的值会被拒绝。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 ob set BOR_EN=1 BOR_LEV=3
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL ob show [--json]
      vmisp-cli -p PORT -c MODEL ob set NAME=VALUE ...
show按可选字节编辑器的每一项输出一行NAME=VALUE。set加载可选字节，修改指定的项并保存；
写入后芯片复位。
取值：标志位和WRPn为0或1，BOR_LEV为等级，RDP为0xAA或0xBB，SDK_START和SDK_END
与在编辑器中输入的一样（VM32C100、VM32C300和VM32E500为十六进制；VM32C200和VM32D400
为十进制，或以0x开头的十六进制）；超出其5位的值会被拒绝。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 ob set BOR_EN=1 BOR_LEV=3
</translation>
    </message>
    <message>
        <source>HEX文件</source>
        <translation>HEX文件</translation>
    </message>
    <message>
        <source>ELF文件</source>
        <translation>ELF文件</translation>
    </message>
    <message>
        <source>S-record文件</source>
        <translation>S-record文件</translation>
    </message>
    <message>
        <source>二进制文件</source>
        <translation>二进制文件</translation>
    </message>
    <message>
        <source>无法读取%1：%2</source>
        <translation>无法读取%1：%2</translation>
    </message>
    <message>
        <source>%1（%2最大Flash：%3 KB）：%4</source>
        <translation>%1（%2最大Flash：%3 KB）：%4</translation>
    </message>
    <message>
        <source>无法读取标准输入</source>
        <translation>无法读取标准输入</translation>
    </message>
    <message>
        <source>标准输入超过%1 MB</source>
        <translation>标准输入超过%1 MB</translation>
    </message>
    <message>
        <source>无法保存标准输入：%1</source>
        <translation>无法保存标准输入：%1</translation>
    </message>
    <message>
        <source>--report：无法追加写入%1</source>
        <translation>--report：无法追加写入%1</translation>
    </message>
    <message>
        <source>无法读取%1</source>
        <translation>无法读取%1</translation>
    </message>
    <message>
        <source>--format接受%1</source>
        <translation>--format接受%1</translation>
    </message>
    <message>
        <source>标准输入（-）需要--format %1</source>
        <translation>标准输入（-）需要--format %1</translation>
    </message>
    <message>
        <source>%1：可下载%2；其他文件名请用--format %3</source>
        <translation>%1：可下载%2；其他文件名请用--format %3</translation>
    </message>
    <message>
        <source>二进制数据需要--address</source>
        <translation>二进制数据需要--address</translation>
    </message>
    <message>
        <source>.bin文件需要--address</source>
        <translation>.bin文件需要--address</translation>
    </message>
    <message>
        <source>--address：%1自带地址，请去掉--address</source>
        <translation>--address：%1自带地址，请去掉--address</translation>
    </message>
    <message>
        <source>%1中没有可写入的数据</source>
        <translation>%1中没有可写入的数据</translation>
    </message>
    <message>
        <source>%1须与--serial ADDR一起使用</source>
        <translation>%1须与--serial ADDR一起使用</translation>
    </message>
    <message>
        <source>--serial-format %1：可为u32le、u32be或ascii:N（N位数字，1到19）</source>
        <translation>--serial-format %1：可为u32le、u32be或ascii:N（N位数字，1到19）</translation>
    </message>
    <message>
        <source>--serial需要--serial-file FILE（用--serial-start N创建）</source>
        <translation>--serial需要--serial-file FILE（用--serial-start N创建）</translation>
    </message>
    <message>
        <source>--serial为每块板卡写入各自的序列号：请去掉--skip-unchanged</source>
        <translation>--serial为每块板卡写入各自的序列号：请去掉--skip-unchanged</translation>
    </message>
    <message>
        <source>--serial 0x%1：这%2个字节须位于Flash内，0x%3到0x%4</source>
        <translation>--serial 0x%1：这%2个字节须位于Flash内，0x%3到0x%4</translation>
    </message>
    <message>
        <source>--serial 0x%1：这%2个字节与固件在0x%3处的数据重叠</source>
        <translation>--serial 0x%1：这%2个字节与固件在0x%3处的数据重叠</translation>
    </message>
    <message>
        <source>--serial-start %1超出了%2的范围</source>
        <translation>--serial-start %1超出了%2的范围</translation>
    </message>
    <message>
        <source>--serial-file %1不存在；请用--serial-start N创建</source>
        <translation>--serial-file %1不存在；请用--serial-start N创建</translation>
    </message>
    <message>
        <source>已停止，尚未写入任何数据</source>
        <translation>已停止，尚未写入任何数据</translation>
    </message>
    <message>
        <source>%1上的自动编程：等待板卡；按Ctrl-C结束</source>
        <translation>%1上的自动编程：等待板卡；按Ctrl-C结束</translation>
    </message>
    <message>
        <source>%1秒内没有芯片应答</source>
        <translation>%1秒内没有芯片应答</translation>
    </message>
    <message>
        <source>--station-timeout须与--station一起使用</source>
        <translation>--station-timeout须与--station一起使用</translation>
    </message>
    <message>
        <source>--station-timeout %1：秒数，1到86400</source>
        <translation>--station-timeout %1：秒数，1到86400</translation>
    </message>
    <message>
        <source>--station每块板卡输出一行；用--report FILE以JSON保存</source>
        <translation>--station每块板卡输出一行；用--report FILE以JSON保存</translation>
    </message>
    <message>
        <source>未知命令%1（见--help）</source>
        <translation>未知命令%1（见--help）</translation>
    </message>
    <message>
        <source>ob接受show或set</source>
        <translation>ob接受show或set</translation>
    </message>
    <message>
        <source>ob show只接受--json</source>
        <translation>ob show只接受--json</translation>
    </message>
    <message>
        <source>%1：不是%2的可选字节项</source>
        <translation>%1：不是%2的可选字节项</translation>
    </message>
    <message>
        <source>ob set需要NAME=VALUE</source>
        <translation>ob set需要NAME=VALUE</translation>
    </message>
    <message>
        <source>read需要ADDRESS和SIZE</source>
        <translation>read需要ADDRESS和SIZE</translation>
    </message>
    <message>
        <source>SIZE为0：没有要读取的数据</source>
        <translation>SIZE为0：没有要读取的数据</translation>
    </message>
    <message>
        <source>--width接受8、16或32</source>
        <translation>--width接受8、16或32</translation>
    </message>
    <message>
        <source>--endian接受little或big</source>
        <translation>--endian接受little或big</translation>
    </message>
    <message>
        <source>--output：文件名须以%1结尾，或为-表示把原始字节输出到标准输出</source>
        <translation>--output：文件名须以%1结尾，或为-表示把原始字节输出到标准输出</translation>
    </message>
    <message>
        <source>--json和--output -都要使用标准输出</source>
        <translation>--json和--output -都要使用标准输出</translation>
    </message>
    <message>
        <source>--output：%1是文件夹；请给出其中的文件名</source>
        <translation>--output：%1是文件夹；请给出其中的文件名</translation>
    </message>
    <message>
        <source>--output：无法写入%1</source>
        <translation>--output：无法写入%1</translation>
    </message>
    <message>
        <source>读取%1字节</source>
        <translation>读取%1字节</translation>
    </message>
    <message>
        <source>无法写入%1：%2</source>
        <translation>无法写入%1：%2</translation>
    </message>
    <message>
        <source>提示：%1</source>
        <translation>提示：%1</translation>
    </message>
    <message>
        <source>通过%1块，失败%2块，已编程%3块，每小时%4块</source>
        <translation>通过%1块，失败%2块，已编程%3块，每小时%4块</translation>
    </message>
    <message>
        <source>该命令需要--chip MODEL</source>
        <translation>该命令需要--chip MODEL</translation>
    </message>
    <message>
        <source>未知的芯片型号%1（%2）</source>
        <translation>未知的芯片型号%1（%2）</translation>
    </message>
    <message>
        <source>%1没有USB Bootloader；请使用串口</source>
        <translation>%1没有USB Bootloader；请使用串口</translation>
    </message>
    <message>
        <source>--boot-seq需要带DTR/RTS的端口：socket://没有，rfc2217://有</source>
        <translation>--boot-seq需要带DTR/RTS的端口：socket://没有，rfc2217://有</translation>
    </message>
    <message>
        <source>端口不存在：%1（见vmisp-cli ports）</source>
        <translation>端口不存在：%1（见vmisp-cli ports）</translation>
    </message>
    <message>
        <source>%1不是串口（见vmisp-cli ports）</source>
        <translation>%1不是串口（见vmisp-cli ports）</translation>
    </message>
    <message>
        <source>无法写入日志%1</source>
        <translation>无法写入日志%1</translation>
    </message>
    <message>
        <source>最多%1步</source>
        <translation>最多%1步</translation>
    </message>
    <message>
        <source>“%1”不是dtr=0|1、rts=0|1或wait=毫秒</source>
        <translation>“%1”不是dtr=0|1、rts=0|1或wait=毫秒</translation>
    </message>
    <message>
        <source>“%1”：等待最长%2毫秒</source>
        <translation>“%1”：等待最长%2毫秒</translation>
    </message>
    <message>
        <source>“%1”：电平只能是0或1</source>
        <translation>“%1”：电平只能是0或1</translation>
    </message>
    <message>
        <source>%1：不是socket://主机:端口或rfc2217://主机:端口</source>
        <translation>%1：不是socket://主机:端口或rfc2217://主机:端口</translation>
    </message>
    <message>
        <source>%1：只能包含主机和TCP端口（1到65535），例如%2://192.168.1.20:4000</source>
        <translation>%1：只能包含主机和TCP端口（1到65535），例如%2://192.168.1.20:4000</translation>
    </message>
    <message>
        <source>%1不支持RFC 2217（线路设置没有应答）</source>
        <translation>%1不支持RFC 2217（线路设置没有应答）</translation>
    </message>
    <message>
        <source>服务器不接受波特率%1</source>
        <translation>服务器不接受波特率%1</translation>
    </message>
    <message>
        <source>VM32虚拟芯片%1（vm32sim）</source>
        <translation>VM32虚拟芯片%1（vm32sim）</translation>
    </message>
    <message>
        <source>没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，见README的Install一节），然后重新插入芯片</source>
        <comment>vmisp-cli</comment>
        <translation>没有权限打开USB设备%1：请安装udev规则70-vmisp.rules（安装包已带有，见README的Install一节），然后重新插入芯片</translation>
    </message>
    <message>
        <source>没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），或用--usb给出它的VID:PID</source>
        <translation>没有插入USB设备%1：请连接处于Bootloader中的芯片（lsusb可列出），或用--usb给出它的VID:PID</translation>
    </message>
    <message>
        <source>%1无法打开：请检查主机和TCP端口、串口服务器是否在运行，rfc2217://还需服务器支持RFC 2217</source>
        <translation>%1无法打开：请检查主机和TCP端口、串口服务器是否在运行，rfc2217://还需服务器支持RFC 2217</translation>
    </message>
    <message>
        <source>没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，然后重新登录</source>
        <comment>vmisp-cli</comment>
        <translation>没有权限打开%1（属于用户组%2）：执行 sudo usermod -aG %2 $USER，然后重新登录</translation>
    </message>
    <message>
        <source>没有权限打开%1：它属于%2:%3，权限%4，你所在的用户组都不能打开；VM32适配器请安装udev规则70-vmisp.rules（见README的Install一节），或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）</source>
        <comment>vmisp-cli</comment>
        <translation>没有权限打开%1：它属于%2:%3，权限%4，你所在的用户组都不能打开；VM32适配器请安装udev规则70-vmisp.rules（见README的Install一节），或把设备交给dialout组并加入该组（sudo usermod -aG dialout $USER）</translation>
    </message>
    <message>
        <source>%1正被另一个程序占用（进程%2，%3）：请关闭它后重试</source>
        <comment>vmisp-cli</comment>
        <translation>%1正被另一个程序占用（进程%2，%3）：请关闭它后重试</translation>
    </message>
    <message>
        <source>%1正被另一个程序占用：请关闭它后重试</source>
        <comment>vmisp-cli</comment>
        <translation>%1正被另一个程序占用：请关闭它后重试</translation>
    </message>
    <message>
        <source>-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答Flash大小的读取；工具无法自行识别型号</source>
        <translation>-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答Flash大小的读取；工具无法自行识别型号</translation>
    </message>
    <message>
        <source>-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答可选字节的读取；工具无法自行识别型号</source>
        <translation>-c %1可能不是这颗芯片的型号：芯片没有像%1那样应答可选字节的读取；工具无法自行识别型号</translation>
    </message>
    <message>
        <source>读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）</source>
        <comment>vmisp-cli</comment>
        <translation>读取超出了芯片Flash的末尾（%1 KB，最后一个字节%2）</translation>
    </message>
    <message>
        <source>芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。`vmisp-cli -c %2 ob set RDP=0xAA`可降低读保护，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件</source>
        <translation>芯片拒绝读取Flash内的地址%1：读保护（RDP=0xBB）会拒绝读取。`vmisp-cli -c %2 ob set RDP=0xAA`可降低读保护，在此类芯片上降低读保护等级可能会擦除Flash，请备好固件</translation>
    </message>
    <message>
        <source>与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，让芯片复位进入Bootloader后重新开始</source>
        <comment>vmisp-cli</comment>
        <translation>与芯片的连接已丢失：端口已关闭或适配器已拔出；请重新插好，让芯片复位进入Bootloader后重新开始</translation>
    </message>
    <message>
        <source>该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线</source>
        <translation>该端口不能驱动DTR/RTS：伪终端（如vm32sim的端口）和部分适配器没有这两条线</translation>
    </message>
    <message>
        <source>请让芯片复位进入Bootloader</source>
        <translation>请让芯片复位进入Bootloader</translation>
    </message>
    <message>
        <source>网络串口%1上没有芯片应答：请确认串口服务器的端口接到了芯片，芯片处于Bootloader中；网络链路慢时请用--retries N</source>
        <translation>网络串口%1上没有芯片应答：请确认串口服务器的端口接到了芯片，芯片处于Bootloader中；网络链路慢时请用--retries N</translation>
    </message>
    <message>
        <source>请让芯片复位进入Bootloader，或使用首次连接时的波特率</source>
        <translation>请让芯片复位进入Bootloader，或使用首次连接时的波特率</translation>
    </message>
    <message>
        <source>芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入Bootloader后重新连接</source>
        <comment>vmisp-cli</comment>
        <translation>芯片的应答与指令不同步，像是还在执行本次连接之前开始的指令：请让芯片复位进入Bootloader后重新连接</translation>
    </message>
    <message>
        <source>写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，连接后用`vmisp-cli -c %1 ob show`确认可选字节</source>
        <translation>写入可选字节后芯片已复位，但没有读回可选字节：请让芯片复位进入Bootloader，连接后用`vmisp-cli -c %1 ob show`确认可选字节</translation>
    </message>
    <message>
        <source>芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时，--retries N可对丢失的应答多重试几次</source>
        <translation>芯片没有应答：请让芯片复位进入Bootloader后重试；链路慢或电脑繁忙时，--retries N可对丢失的应答多重试几次</translation>
    </message>
    <message>
        <source>芯片应答了，但比链路此前的表现更晚：链路较慢或电脑繁忙；--retries N会等待迟到的应答并重试</source>
        <translation>芯片应答了，但比链路此前的表现更晚：链路较慢或电脑繁忙；--retries N会等待迟到的应答并重试</translation>
    </message>
    <message>
        <source>%1只能是0或1</source>
        <translation>%1只能是0或1</translation>
    </message>
    <message>
        <source>%1只能是%2之一</source>
        <translation>%1只能是%2之一</translation>
    </message>
    <message>
        <source>%1：%2不是该型号编辑器接受的数字</source>
        <translation>%1：%2不是该型号编辑器接受的数字</translation>
    </message>
    <message>
        <source>%1：%2超出了5位字段的范围（0到0x1F）</source>
        <translation>%1：%2超出了5位字段的范围（0到0x1F）</translation>
    </message>
    <message>
        <source>写入不完整</source>
        <translation>写入不完整</translation>
    </message>
    <message>
        <source>未能同步到磁盘</source>
        <translation>未能同步到磁盘</translation>
    </message>
    <message>
        <source>--serial-file %1：无法加锁：%2</source>
        <translation>--serial-file %1：无法加锁：%2</translation>
    </message>
    <message>
        <source>--serial-file %1：不是序列号计数文件</source>
        <translation>--serial-file %1：不是序列号计数文件</translation>
    </message>
    <message>
        <source>--serial-file %1：无法写入：%2</source>
        <translation>--serial-file %1：无法写入：%2</translation>
    </message>
    <message>
        <source>--serial-start：%1已存在；去掉--serial-start即可继续使用它</source>
        <translation>--serial-start：%1已存在；去掉--serial-start即可继续使用它</translation>
    </message>
    <message>
        <source>--serial-file %1：无法写入</source>
        <translation>--serial-file %1：无法写入</translation>
    </message>
    <message>
        <source>序列号%1超出了序列号格式的范围（最大%2）</source>
        <translation>序列号%1超出了序列号格式的范围（最大%2）</translation>
    </message>
    <message>
        <source>--serial-file %1：序列号%2不属于这块板卡</source>
        <translation>--serial-file %1：序列号%2不属于这块板卡</translation>
    </message>
    <message>
        <source>--monitor把程序的输出打印到标准输出；不能与--json一起使用</source>
        <translation>--monitor把程序的输出打印到标准输出；不能与--json一起使用</translation>
    </message>
    <message>
        <source>--monitor用于串口；USB Bootloader没有串口终端</source>
        <translation>--monitor用于串口；USB Bootloader没有串口终端</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL go ADDRESS
从ADDRESS开始运行程序；芯片离开Bootloader。之后执行--exit-seq。
--monitor随后在同一个已打开的串口上进入串口终端（见vmisp-cli monitor --help），
程序最先发出的字节也不会丢失。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000 --monitor
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL go ADDRESS
从ADDRESS开始运行程序；芯片离开Bootloader。之后执行--exit-seq。
--monitor随后在同一个已打开的串口上进入串口终端（见vmisp-cli monitor --help），
程序最先发出的字节也不会丢失。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 go 0x08000000 --monitor
</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT monitor [--monitor-baud B] [--raw] [--hex] [--timestamps]
                        [--eol none|cr|lf|crlf] [--duration S] [--log FILE]
                        [--elf FILE]
串口终端：以--monitor-baud（默认为-b，即115200）、8N1打开PORT（串口、rfc2217://或
socket://），不进入Bootloader。收到的字节原样打印到标准输出，--timestamps在每行前
加时间，--hex按每行16字节以十六进制显示。输入的每一行发往串口，行尾为--eol（默认cr）；
--raw时每个按键立即发送。标准输入不是终端时（管道、文件），其字节原样发送。
按Ctrl+]或Ctrl+C结束，或在--duration S秒后结束。--log FILE把收到的字节追加到FILE。
--elf FILE按固件的符号表为文本中的地址命名：0x080001a4显示为0x080001a4 &lt;main+0x20&gt;。
给出--exit-seq时，打开串口后先执行它（让板卡复位进入程序）。
write ... --run --monitor和go ... --monitor在运行程序后直接进入终端；下载的是ELF
文件时，其符号表用于地址命名。
示例：vmisp-cli -p /dev/ttyUSB0 monitor
      printf &apos;v\r&apos; | vmisp-cli -p /dev/ttyUSB0 monitor --duration 2
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.elf --run --monitor
</source>
        <translation>用法：vmisp-cli -p PORT monitor [--monitor-baud B] [--raw] [--hex] [--timestamps]
                        [--eol none|cr|lf|crlf] [--duration S] [--log FILE]
                        [--elf FILE]
串口终端：以--monitor-baud（默认为-b，即115200）、8N1打开PORT（串口、rfc2217://或
socket://），不进入Bootloader。收到的字节原样打印到标准输出，--timestamps在每行前
加时间，--hex按每行16字节以十六进制显示。输入的每一行发往串口，行尾为--eol（默认cr）；
--raw时每个按键立即发送。标准输入不是终端时（管道、文件），其字节原样发送。
按Ctrl+]或Ctrl+C结束，或在--duration S秒后结束。--log FILE把收到的字节追加到FILE。
--elf FILE按固件的符号表为文本中的地址命名：0x080001a4显示为0x080001a4 &lt;main+0x20&gt;。
给出--exit-seq时，打开串口后先执行它（让板卡复位进入程序）。
write ... --run --monitor和go ... --monitor在运行程序后直接进入终端；下载的是ELF
文件时，其符号表用于地址命名。
示例：vmisp-cli -p /dev/ttyUSB0 monitor
      printf &apos;v\r&apos; | vmisp-cli -p /dev/ttyUSB0 monitor --duration 2
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.elf --run --monitor
</translation>
    </message>
    <message>
        <source>--monitor须与--run一起使用</source>
        <translation>--monitor须与--run一起使用</translation>
    </message>
    <message>
        <source>--monitor只用于一块板卡</source>
        <translation>--monitor只用于一块板卡</translation>
    </message>
    <message>
        <source>--monitor-baud %1：波特率，1到12000000</source>
        <translation>--monitor-baud %1：波特率，1到12000000</translation>
    </message>
    <message>
        <source>--duration %1：秒数，大于0，最多%2</source>
        <translation>--duration %1：秒数，大于0，最多%2</translation>
    </message>
    <message>
        <source>--eol %1：none、cr、lf或crlf</source>
        <translation>--eol %1：none、cr、lf或crlf</translation>
    </message>
    <message>
        <source>--elf为文本中的地址命名；--hex时不适用</source>
        <translation>--elf为文本中的地址命名；--hex时不适用</translation>
    </message>
    <message>
        <source>无法打开日志文件：%1</source>
        <translation>无法打开日志文件：%1</translation>
    </message>
    <message>
        <source>%1须与--monitor一起使用</source>
        <translation>%1须与--monitor一起使用</translation>
    </message>
    <message>
        <source>按Ctrl+]退出</source>
        <translation>按Ctrl+]退出</translation>
    </message>
    <message>
        <source>USB连接没有串口终端</source>
        <translation>USB连接没有串口终端</translation>
    </message>
    <message>
        <source>串口终端打开失败：</source>
        <translation>串口终端打开失败：</translation>
    </message>
    <message>
        <source>串口终端打开失败：此串口不能设置%1</source>
        <translation>串口终端打开失败：此串口不能设置%1</translation>
    </message>
    <message>
        <source>串口终端已打开：%1，%2波特</source>
        <translation>串口终端已打开：%1，%2波特</translation>
    </message>
    <message>
        <source>串口终端发送失败：</source>
        <translation>串口终端发送失败：</translation>
    </message>
    <message>
        <source>串口终端：串口已断开</source>
        <translation>串口终端：串口已断开</translation>
    </message>
    <message>
        <source>串口终端已关闭</source>
        <translation>串口终端已关闭</translation>
    </message>
    <message>
        <source>此连接没有串口设置</source>
        <translation>此连接没有串口设置</translation>
    </message>
    <message>
        <source>ELF文件节头读取失败</source>
        <translation>ELF文件节头读取失败</translation>
    </message>
    <message>
        <source>ELF文件符号表读取失败</source>
        <translation>ELF文件符号表读取失败</translation>
    </message>
    <message>
        <source>ELF文件没有符号表</source>
        <translation>ELF文件没有符号表</translation>
    </message>
    <message>
        <source>ELF文件过大：</source>
        <translation>ELF文件过大：</translation>
    </message>
    <message>
        <source>十六进制数据无效：%1</source>
        <translation>十六进制数据无效：%1</translation>
    </message>
    <message>
        <source>设备忙：串口终端已打开，请先关闭</source>
        <translation>设备忙：串口终端已打开，请先关闭</translation>
    </message>
    <message>
        <source>无</source>
        <translation>无</translation>
    </message>
    <message>
        <source>串口终端</source>
        <translation>串口终端</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>波特率：</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>打开</translation>
    </message>
    <message>
        <source>十六进制显示</source>
        <translation>十六进制显示</translation>
    </message>
    <message>
        <source>时间戳</source>
        <translation>时间戳</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>清空</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>输入要发送的内容，回车发送</source>
        <translation>输入要发送的内容，回车发送</translation>
    </message>
    <message>
        <source>行尾：</source>
        <translation>行尾：</translation>
    </message>
    <message>
        <source>十六进制发送</source>
        <translation>十六进制发送</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>串口终端的波特率无效：%1</source>
        <translation>串口终端的波特率无效：%1</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>已打开：%1，%2波特</source>
        <translation>已打开：%1，%2波特</translation>
    </message>
    <message>
        <source>已打开：%1，%2波特，8N1</source>
        <translation>已打开：%1，%2波特，8N1</translation>
    </message>
    <message>
        <source>串口终端未打开</source>
        <translation>串口终端未打开</translation>
    </message>
    <message>
        <source>保存串口终端内容</source>
        <translation>保存串口终端内容</translation>
    </message>
    <message>
        <source>连接芯片：已关闭串口终端</source>
        <translation>连接芯片：已关闭串口终端</translation>
    </message>
    <message>
        <source>程序已启动，连接已结束</source>
        <translation>程序已启动，连接已结束</translation>
    </message>
    <message>
        <source>自动编程进行中，串口终端不能打开</source>
        <translation>自动编程进行中，串口终端不能打开</translation>
    </message>
    <message>
        <source>USB连接没有串口终端：请选择串口</source>
        <translation>USB连接没有串口终端：请选择串口</translation>
    </message>
    <message>
        <source>请选择串口</source>
        <translation>请选择串口</translation>
    </message>
    <message>
        <source>程序已启动，连接已结束：串口终端在同一个串口上接收程序的输出</source>
        <translation>程序已启动，连接已结束：串口终端在同一个串口上接收程序的输出</translation>
    </message>
    <message>
        <source>打开串口终端：已断开与芯片的连接</source>
        <translation>打开串口终端：已断开与芯片的连接</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>这是一个文件夹，不是文件</source>
        <translation>这是一个文件夹，不是文件</translation>
    </message>
    <message>
        <source>没有读取该文件的权限</source>
        <translation>没有读取该文件的权限</translation>
    </message>
    <message>
        <source>文件夹%1不存在</source>
        <translation>文件夹%1不存在</translation>
    </message>
    <message>
        <source>没有写入的权限</source>
        <translation>没有写入的权限</translation>
    </message>
    <message>
        <source>没有权限，或串口已被其他程序占用</source>
        <translation>没有权限，或串口已被其他程序占用</translation>
    </message>
    <message>
        <source>串口不存在</source>
        <translation>串口不存在</translation>
    </message>
    <message>
        <source>串口不可用，适配器可能已拔出</source>
        <translation>串口不可用，适配器可能已拔出</translation>
    </message>
    <message>
        <source>请输入要查找的内容</source>
        <translation>请输入要查找的内容</translation>
    </message>
    <message>
        <source>请输入要查找的字节</source>
        <translation>请输入要查找的字节</translation>
    </message>
    <message>
        <source>十六进制字节格式错误：%1（每个字节两位，如DE AD BE EF）</source>
        <translation>十六进制字节格式错误：%1（每个字节两位，如DE AD BE EF）</translation>
    </message>
    <message>
        <source>请取下板卡</source>
        <translation>请取下板卡</translation>
    </message>
    <message>
        <source>请放入下一块板卡</source>
        <translation>请放入下一块板卡</translation>
    </message>
    <message>
        <source>自动编程进行中，不能更换固件文件：%1</source>
        <translation>自动编程进行中，不能更换固件文件：%1</translation>
    </message>
    <message>
        <source>未选择文件</source>
        <translation>未选择文件</translation>
    </message>
    <message>
        <source>每块板卡：%1</source>
        <translation>每块板卡：%1</translation>
    </message>
    <message>
        <source>读取范围超出芯片Flash：0x%1起%2字节，Flash的最后一个地址是0x%3（%4 KB）</source>
        <translation>读取范围超出芯片Flash：0x%1起%2字节，Flash的最后一个地址是0x%3（%4 KB）</translation>
    </message>
    <message>
        <source>跳转</source>
        <translation>跳转</translation>
    </message>
    <message>
        <source>DE AD BE EF 或文本</source>
        <translation>DE AD BE EF 或文本</translation>
    </message>
    <message>
        <source>十六进制</source>
        <translation>十六进制</translation>
    </message>
    <message>
        <source>文本</source>
        <translation>文本</translation>
    </message>
    <message>
        <source>查找下一个</source>
        <translation>查找下一个</translation>
    </message>
    <message>
        <source>与文件比较...</source>
        <translation>与文件比较...</translation>
    </message>
    <message>
        <source>下一个差异</source>
        <translation>下一个差异</translation>
    </message>
    <message>
        <source>地址：</source>
        <translation>地址：</translation>
    </message>
    <message>
        <source>查找：</source>
        <translation>查找：</translation>
    </message>
    <message>
        <source>请先读取数据</source>
        <translation>请先读取数据</translation>
    </message>
    <message>
        <source>地址0x%1不在读取的范围内：0x%2到0x%3</source>
        <translation>地址0x%1不在读取的范围内：0x%2到0x%3</translation>
    </message>
    <message>
        <source>地址0x%1</source>
        <translation>地址0x%1</translation>
    </message>
    <message>
        <source>未找到：%1</source>
        <translation>未找到：%1</translation>
    </message>
    <message>
        <source>找到：0x%1（共%2处）</source>
        <translation>找到：0x%1（共%2处）</translation>
    </message>
    <message>
        <source>与文件比较</source>
        <translation>与文件比较</translation>
    </message>
    <message>
        <source>无法打开文件%1：%2</source>
        <translation>无法打开文件%1：%2</translation>
    </message>
    <message>
        <source>比较失败：%1：%2</source>
        <translation>比较失败：%1：%2</translation>
    </message>
    <message>
        <source>%1在读取的范围内没有数据</source>
        <translation>%1在读取的范围内没有数据</translation>
    </message>
    <message>
        <source>与%1一致：比较了%2字节</source>
        <translation>与%1一致：比较了%2字节</translation>
    </message>
    <message>
        <source>与%1不同：%2字节中有%3字节不同</source>
        <translation>与%1不同：%2字节中有%3字节不同</translation>
    </message>
    <message>
        <source>%1：通过 %2    失败 %3    已编程 %4    %5 块/小时</source>
        <translation>%1：通过 %2    失败 %3    已编程 %4    %5 块/小时</translation>
    </message>
    <message>
        <source>提示音</source>
        <translation>提示音</translation>
    </message>
    <message>
        <source>写入序列号</source>
        <translation>写入序列号</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>清零</translation>
    </message>
    <message>
        <source>本班计数和最近的板卡从零开始</source>
        <translation>本班计数和最近的板卡从零开始</translation>
    </message>
    <message>
        <source>全屏 (F11)</source>
        <translation>全屏 (F11)</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>时间</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>序列号</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>结果</translation>
    </message>
    <message>
        <source>用时(秒)</source>
        <translation>用时(秒)</translation>
    </message>
    <message>
        <source>计数文件</source>
        <translation>计数文件</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>序列号计数文件</source>
        <translation>序列号计数文件</translation>
    </message>
    <message>
        <source>起始号（新文件）</source>
        <translation>起始号（新文件）</translation>
    </message>
    <message>
        <source>序列号地址格式错误：%1</source>
        <translation>序列号地址格式错误：%1</translation>
    </message>
    <message>
        <source>序列号格式%1：可为u32le、u32be或ascii:N（N位数字，1到19）</source>
        <translation>序列号格式%1：可为u32le、u32be或ascii:N（N位数字，1到19）</translation>
    </message>
    <message>
        <source>写入序列号时每块板卡都不同：请取消“编程前比较，跳过未改动的页”</source>
        <translation>写入序列号时每块板卡都不同：请取消“编程前比较，跳过未改动的页”</translation>
    </message>
    <message>
        <source>序列号地址0x%1：这%2个字节须位于Flash内</source>
        <translation>序列号地址0x%1：这%2个字节须位于Flash内</translation>
    </message>
    <message>
        <source>序列号地址0x%1：这%2个字节与固件在0x%3处的数据重叠</source>
        <translation>序列号地址0x%1：这%2个字节与固件在0x%3处的数据重叠</translation>
    </message>
    <message>
        <source>请选择序列号计数文件</source>
        <translation>请选择序列号计数文件</translation>
    </message>
    <message>
        <source>序列号计数文件%1不存在：请填写起始号</source>
        <translation>序列号计数文件%1不存在：请填写起始号</translation>
    </message>
    <message>
        <source>序列号计数文件%1已存在：起始号只用于新文件，请清空起始号</source>
        <translation>序列号计数文件%1已存在：起始号只用于新文件，请清空起始号</translation>
    </message>
    <message>
        <source>，序列号%1</source>
        <translation>，序列号%1</translation>
    </message>
    <message>
        <source>本次</source>
        <translation>本次</translation>
    </message>
    <message>
        <source>本班</source>
        <translation>本班</translation>
    </message>
    <message>
        <source>窗口已被外部关闭：停止当前工作并退出</source>
        <translation>窗口已被外部关闭：停止当前工作并退出</translation>
    </message>
    <message>
        <source>监视文件：文件被重新生成后，按本页选项自动重新下载</source>
        <translation>监视文件：文件被重新生成后，按本页选项自动重新下载</translation>
    </message>
    <message>
        <source>最近的文件</source>
        <translation>最近的文件</translation>
    </message>
    <message>
        <source>（没有最近的文件）</source>
        <translation>（没有最近的文件）</translation>
    </message>
    <message>
        <source>最近的文件已不存在：%1</source>
        <translation>最近的文件已不存在：%1</translation>
    </message>
    <message>
        <source>下载文件：%1（修改时间%2）</source>
        <translation>下载文件：%1（修改时间%2）</translation>
    </message>
    <message>
        <source>%1已重新生成；连接芯片后按“开始下载”</source>
        <translation>%1已重新生成；连接芯片后按“开始下载”</translation>
    </message>
    <message>
        <source>%1已重新生成：当前工作结束后重新下载</source>
        <translation>%1已重新生成：当前工作结束后重新下载</translation>
    </message>
    <message>
        <source>%1已重新生成：重新下载</source>
        <translation>%1已重新生成：重新下载</translation>
    </message>
    <message>
        <source>跳转到：</source>
        <translation>跳转到：</translation>
    </message>
    <message>
        <source>--progress接受json</source>
        <translation>--progress接受json</translation>
    </message>
    <message>
        <source>多个FILE时不能从标准输入（-）读取</source>
        <translation>多个FILE时不能从标准输入（-）读取</translation>
    </message>
    <message>
        <source>%1：可下载%2</source>
        <translation>%1：可下载%2</translation>
    </message>
    <message>
        <source>%1：多个FILE时，BIN文件写成FILE@ADDRESS</source>
        <translation>%1：多个FILE时，BIN文件写成FILE@ADDRESS</translation>
    </message>
    <message>
        <source>%1：%2自带地址，请去掉@%3</source>
        <translation>%1：%2自带地址，请去掉@%3</translation>
    </message>
    <message>
        <source>%1（%2最大Flash：%3 KB）：数据位于0x%4，在Flash之外</source>
        <translation>%1（%2最大Flash：%3 KB）：数据位于0x%4，在Flash之外</translation>
    </message>
    <message>
        <source>与</source>
        <translation>与</translation>
    </message>
    <message>
        <source>%1在0x%2处重叠：每个字节只能来自一个文件</source>
        <translation>%1在0x%2处重叠：每个字节只能来自一个文件</translation>
    </message>
    <message>
        <source>%1需要FILE（或vmisp.ini中的firmware）</source>
        <translation>%1需要FILE（或vmisp.ini中的firmware）</translation>
    </message>
    <message>
        <source>%1只用于一个FILE；多个FILE按后缀识别，BIN文件写成FILE@ADDRESS</source>
        <translation>%1只用于一个FILE；多个FILE按后缀识别，BIN文件写成FILE@ADDRESS</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL write FILE --verify --run（-v即--verify，-g ADDR即--run）</source>
        <translation>vmisp-cli -p PORT -c MODEL write FILE --verify --run（-v即--verify，-g ADDR即--run）</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL go ADDRESS，或write FILE --run</source>
        <translation>vmisp-cli -p PORT -c MODEL go ADDRESS，或write FILE --run</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL read ADDRESS SIZE --output FILE</source>
        <translation>vmisp-cli -p PORT -c MODEL read ADDRESS SIZE --output FILE</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL erase --all</source>
        <translation>vmisp-cli -p PORT -c MODEL erase --all</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL write FILE --verify（-U flash:w:FILE）</source>
        <translation>vmisp-cli -p PORT -c MODEL write FILE --verify（-U flash:w:FILE）</translation>
    </message>
    <message>
        <source>vmisp-cli --usb -c VM32D400 write FILE --verify</source>
        <translation>vmisp-cli --usb -c VM32D400 write FILE --verify</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL write FILE@ADDRESS --verify（BIN文件在其地址处）</source>
        <translation>vmisp-cli -p PORT -c MODEL write FILE@ADDRESS --verify（BIN文件在其地址处）</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL info</source>
        <translation>vmisp-cli -p PORT -c MODEL info</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL write FILE --verify</source>
        <translation>vmisp-cli -p PORT -c MODEL write FILE --verify</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL write FILE --verify --run</source>
        <translation>vmisp-cli -p PORT -c MODEL write FILE --verify --run</translation>
    </message>
    <message>
        <source>write FILE --run，或vmisp-cli -p PORT -c MODEL go ADDRESS</source>
        <translation>write FILE --run，或vmisp-cli -p PORT -c MODEL go ADDRESS</translation>
    </message>
    <message>
        <source>%1是%2的写法；在vmisp-cli中：%3</source>
        <translation>%1是%2的写法；在vmisp-cli中：%3</translation>
    </message>
    <message>
        <source>设置%1=%2（来自%3）</source>
        <translation>设置%1=%2（来自%3）</translation>
    </message>
    <message>
        <source>%1第%2行：只有[vmisp]一节</source>
        <translation>%1第%2行：只有[vmisp]一节</translation>
    </message>
    <message>
        <source>%1第%2行：未知的设置%3（可用：%4）</source>
        <translation>%1第%2行：未知的设置%3（可用：%4）</translation>
    </message>
    <message>
        <source>%1第%2行：%3已在第%4行设置</source>
        <translation>%1第%2行：%3已在第%4行设置</translation>
    </message>
    <message>
        <source>%1属于其他用户或任何人都可写入，已忽略</source>
        <translation>%1属于其他用户或任何人都可写入，已忽略</translation>
    </message>
    <message>
        <source>项目设置：%1</source>
        <translation>项目设置：%1</translation>
    </message>
    <message>
        <source>命令行</source>
        <translation>命令行</translation>
    </message>
    <message>
        <source>%1：未知的芯片型号%2（%3）</source>
        <translation>%1：未知的芯片型号%2（%3）</translation>
    </message>
    <message>
        <source>%1：波特率%2不是正的十进制数</source>
        <translation>%1：波特率%2不是正的十进制数</translation>
    </message>
    <message>
        <source>%1：boot与boot-seq、exit-seq只能选一种</source>
        <translation>%1：boot与boot-seq、exit-seq只能选一种</translation>
    </message>
    <message>
        <source>%1：未知的启动方式%2（可用：%3；或用boot-seq和exit-seq）</source>
        <translation>%1：未知的启动方式%2（可用：%3；或用boot-seq和exit-seq）</translation>
    </message>
    <message>
        <source>%1：%2取true或false</source>
        <translation>%1：%2取true或false</translation>
    </message>
    <message>
        <source>该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；没有找到串口</source>
        <translation>该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；没有找到串口</translation>
    </message>
    <message>
        <source>该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；现有串口：%1</source>
        <translation>该命令需要--port NAME（或VMISP_PORT、vmisp.ini中的port）；现有串口：%1</translation>
    </message>
    <message>
        <source>例如-p %1</source>
        <translation>例如-p %1</translation>
    </message>
    <message>
        <source>可选字节数据没有及时应答，回读确认是否已写入</source>
        <translation>可选字节数据没有及时应答，回读确认是否已写入</translation>
    </message>
    <message>
        <source>跳转地址指令没有应答，程序可能已经在运行：请看板卡是否在运行程序，或让芯片复位进入Bootloader后重试</source>
        <translation>跳转地址指令没有应答，程序可能已经在运行：请看板卡是否在运行程序，或让芯片复位进入Bootloader后重试</translation>
    </message>
    <message>
        <source>程序可能已经在运行，Go指令没有重发：若板卡没有运行程序，请让芯片复位进入Bootloader后重试</source>
        <translation>程序可能已经在运行，Go指令没有重发：若板卡没有运行程序，请让芯片复位进入Bootloader后重试</translation>
    </message>
    <message>
        <source>程序可能已经在运行，运行指令没有重发：若板卡没有运行程序，请让芯片复位进入Bootloader后重试</source>
        <translation>程序可能已经在运行，运行指令没有重发：若板卡没有运行程序，请让芯片复位进入Bootloader后重试</translation>
    </message>
    <message>
        <source>%1超过1 MiB，不是设置文件</source>
        <translation>%1超过1 MiB，不是设置文件</translation>
    </message>
    <message>
        <source>%1不是文本文件（含有NUL或其他控制字节，或不是UTF-8）</source>
        <translation>%1不是文本文件（含有NUL或其他控制字节，或不是UTF-8）</translation>
    </message>
    <message>
        <source>%1之后的-v：校验是--verify（stm32flash的-v）；-v即--verbose，须放在命令之前</source>
        <translation>%1之后的-v：校验是--verify（stm32flash的-v）；-v即--verbose，须放在命令之前</translation>
    </message>
    <message>
        <source>%1是开关，不带值；这一次不要它请用%2</source>
        <translation>%1是开关，不带值；这一次不要它请用%2</translation>
    </message>
    <message>
        <source>%1是开关，不带值</source>
        <translation>%1是开关，不带值</translation>
    </message>
    <message>
        <source>序列号%1（写在%2）</source>
        <translation>序列号%1（写在%2）</translation>
    </message>
    <message>
        <source>%1与%2不能同时使用</source>
        <translation>%1与%2不能同时使用</translation>
    </message>
    <message>
        <source>vmisp-cli ports</source>
        <translation>vmisp-cli ports</translation>
    </message>
    <message>
        <source>vmisp-cli -p PORT -c MODEL go 0x08000000（启动Flash中的程序；Bootloader没有复位指令）</source>
        <translation>vmisp-cli -p PORT -c MODEL go 0x08000000（启动Flash中的程序；Bootloader没有复位指令）</translation>
    </message>
    <message>
        <source>已覆盖%1：%2字节</source>
        <translation>已覆盖%1：%2字节</translation>
    </message>
    <message>
        <source>已写入%1：%2字节</source>
        <translation>已写入%1：%2字节</translation>
    </message>
    <message>
        <source>与串口服务器%1的连接已断开：请检查服务器和网络，让芯片复位进入Bootloader后重新开始</source>
        <translation>与串口服务器%1的连接已断开：请检查服务器和网络，让芯片复位进入Bootloader后重新开始</translation>
    </message>
    <message>
        <source>Flash内的地址，如0x08003FF0</source>
        <translation>Flash内的地址，如0x08003FF0</translation>
    </message>
    <message>
        <source>%1不是序列号计数文件：请选择本工具创建的计数文件，或填写新文件名和起始号</source>
        <translation>%1不是序列号计数文件：请选择本工具创建的计数文件，或填写新文件名和起始号</translation>
    </message>
    <message>
        <source>0x%1：芯片0x%2，文件0x%3</source>
        <translation>0x%1：芯片0x%2，文件0x%3</translation>
    </message>
    <message>
        <source>第%1/%2个差异：0x%3，芯片0x%4，文件0x%5</source>
        <translation>第%1/%2个差异：0x%3，芯片0x%4，文件0x%5</translation>
    </message>
    <message>
        <source>多块USB板卡须各用-p给出`vmisp-cli ports`列出的usb:路径；--usb只连接一块</source>
        <translation>多块USB板卡须各用-p给出`vmisp-cli ports`列出的usb:路径；--usb只连接一块</translation>
    </message>
    <message>
        <source>--station经USB时须用-p给出`vmisp-cli ports`列出的usb:路径</source>
        <translation>--station经USB时须用-p给出`vmisp-cli ports`列出的usb:路径</translation>
    </message>
    <message>
        <source>VM32 USB Bootloader（%1；用-p %2连接）</source>
        <translation>VM32 USB Bootloader（%1；用-p %2连接）</translation>
    </message>
    <message>
        <source>USB连接失败：%1不在总线上</source>
        <translation>USB连接失败：%1不在总线上</translation>
    </message>
    <message>
        <source>USB连接失败：%1不在总线上（现有%2）</source>
        <translation>USB连接失败：%1不在总线上（现有%2）</translation>
    </message>
    <message>
        <source>无（手动）</source>
        <translation>无（手动）</translation>
    </message>
    <message>
        <source>不驱动DTR/RTS：按住BOOT0再按复位，手动让芯片进入Bootloader</source>
        <translation>不驱动DTR/RTS：按住BOOT0再按复位，手动让芯片进入Bootloader</translation>
    </message>
    <message>
        <source>configure.ini：%1的值“%2”无效，已忽略</source>
        <translation>configure.ini：%1的值“%2”无效，已忽略</translation>
    </message>
    <message>
        <source>configure.ini：%1的值“%2”无法识别，按%3读取</source>
        <translation>configure.ini：%1的值“%2”无法识别，按%3读取</translation>
    </message>
    <message>
        <source>以MIT许可证发布（见%1）</source>
        <translation>以MIT许可证发布（见%1）</translation>
    </message>
    <message>
        <source>使用Qt %1，依GNU LGPL v3授权</source>
        <translation>使用Qt %1，依GNU LGPL v3授权</translation>
    </message>
    <message>
        <source>使用Qt %1，依GNU LGPL v3授权（见%2）</source>
        <translation>使用Qt %1，依GNU LGPL v3授权（见%2）</translation>
    </message>
    <message>
        <source>另一次启动交来固件文件：%1</source>
        <translation>另一次启动交来固件文件：%1</translation>
    </message>
    <message>
        <source>保存失败：%1</source>
        <translation>保存失败：%1</translation>
    </message>
    <message>
        <source>%1：多个BIN文件时，每个写成文件@地址（如app.bin@0x08004000）</source>
        <translation>%1：多个BIN文件时，每个写成文件@地址（如app.bin@0x08004000）</translation>
    </message>
    <message>
        <source>用法：vmisp-cli [连接选项] &lt;命令&gt; [参数]
连接选项也可以写在命令之后；也可写成--name=value
  -p, --port NAME       串口：`vmisp-cli ports`列出的路径，或ttyUSB0这样的名称，
                        或网络串口：rfc2217://主机:端口、socket://主机:端口；
                        或{usbModel}的USB Bootloader：`vmisp-cli ports`列出的usb:1-4，
                        或usb:序列号；
                        给出多次：同时处理每块板卡（info、write、verify、erase、ob set）
      --ports-matching VID:PID
                        该型号适配器的所有串口（VID:PID与`vmisp-cli ports`列出的一致），
                        相当于多个-p
  -b, --baud RATE       默认115200
  -c, --chip MODEL      {models}（不分大小写）；
                        与芯片通信的命令都需要它
      --usb [VID:PID]   使用USB连接（仅{usbModel}）；默认{usbIds}；
                        也接受lsusb的写法{lsusbIds}
      --boot-seq SEQ    打开端口后、握手前驱动DTR/RTS
      --exit-seq SEQ    芯片开始运行程序后（go、write --run）驱动DTR/RTS
                        SEQ：步骤dtr=0|1、rts=0|1、wait=毫秒，用逗号分隔；
                        1表示有效电平；例如rts=1,dtr=1,wait=100,dtr=0,wait=50
      --retries N       块读取、块写入、擦除或识别步骤的应答丢失时，待芯片重新等待命令后
                        再重试N次（默认3）
  -v, --verbose         同时打印每一次数据帧收发，以及每项设置的来源
      --progress json   每个进度步骤在标准错误上输出一行JSON：job、done、total、
                        bytesPerSecond
      --result-lines    每块板卡在标准输出上输出一行紧凑的JSON（与单块板卡的--json相同，
                        并带端口），--station也一样；多块板卡时由父进程从各板卡读取
  -h, --help            本帮助；命令的帮助见`vmisp-cli COMMAND --help`
      --version         工具版本
      --lang zh|en      提示信息的语言（默认随系统区域设置；C为中文）
未给出-p、-c、-b时，取环境变量VMISP_PORT、VMISP_CHIP、VMISP_BAUD，再取当前文件夹
或上层文件夹中的vmisp.ini（还可设置启动方式、固件文件、verify、skip-unchanged）；
从不猜测端口
命令
  ports [--json]        每个端口一行：路径、USB VID:PID、序列号、描述
  info [--json]         连接芯片；打印型号、芯片ID、Bootloader版本、Flash大小、内核
  write FILE... [--address A] [--format {formats}] [--verify] [--no-erase] [--run]
             [--skip-unchanged] [--json] [--report FILE] [--station]
                        下载{suffixes}；
                        .bin文件必须给出--address；FILE为-表示标准输入；
                        多个FILE合为一个映像（BIN文件写成FILE@ADDRESS）；
                        --skip-unchanged不改动已与固件一致的页；
                        --no-verify、--no-skip-unchanged为这一次关掉vmisp.ini的设置；
                        --report为每块板卡向FILE追加一行JSON，可带--lot TEXT
                        和--operator TEXT；
                        --station逐块板卡编程，直到Ctrl-C；
                        --station-timeout S：S秒无应答的端口记一行失败
  verify FILE [--address A] [--format {formats}] [--json]
                        比较芯片与FILE；不写入任何数据
  read ADDRESS SIZE [--output FILE] [--width 8|16|32] [--endian little|big] [--json]
                        不带--output：在标准输出上打印存储表；
                        FILE以.bin结尾：原始字节；.hex：Intel HEX；.srec（.s37、.mot）：
                        S-record；-：原始字节输出到标准输出
  erase --all | erase ADDRESS SIZE
                        擦除整个Flash，或一个范围内的整页
  ob show [--json]      可选字节，每项一行NAME=VALUE
  ob set NAME=VALUE ... 加载、修改这些项并保存（芯片随后复位）
  go ADDRESS            从ADDRESS开始运行程序
  monitor [--monitor-baud B] [--hex] [--log FILE]
                        串口终端：显示程序的输出，并把输入发给它（见monitor --help）
  db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME  --db URL
                        产线的数据库（SQLite或PostgreSQL）：表结构和批次（见db --help）
数字：0x（或0X）加1到8位十六进制数，或不超过4294967295且无前导零的十进制数；
其他写法一律拒绝。步骤信息输出到标准错误；工具知道如何处理的失败，最后会有一行
&quot;提示：...&quot;。
退出码：0完成，1芯片或任务失败，2用法或输入错误（未发送任何数据）。
</source>
        <translation>用法：vmisp-cli [连接选项] &lt;命令&gt; [参数]
连接选项也可以写在命令之后；也可写成--name=value
  -p, --port NAME       串口：`vmisp-cli ports`列出的路径，或ttyUSB0这样的名称，
                        或网络串口：rfc2217://主机:端口、socket://主机:端口；
                        或{usbModel}的USB Bootloader：`vmisp-cli ports`列出的usb:1-4，
                        或usb:序列号；
                        给出多次：同时处理每块板卡（info、write、verify、erase、ob set）
      --ports-matching VID:PID
                        该型号适配器的所有串口（VID:PID与`vmisp-cli ports`列出的一致），
                        相当于多个-p
  -b, --baud RATE       默认115200
  -c, --chip MODEL      {models}（不分大小写）；
                        与芯片通信的命令都需要它
      --usb [VID:PID]   使用USB连接（仅{usbModel}）；默认{usbIds}；
                        也接受lsusb的写法{lsusbIds}
      --boot-seq SEQ    打开端口后、握手前驱动DTR/RTS
      --exit-seq SEQ    芯片开始运行程序后（go、write --run）驱动DTR/RTS
                        SEQ：步骤dtr=0|1、rts=0|1、wait=毫秒，用逗号分隔；
                        1表示有效电平；例如rts=1,dtr=1,wait=100,dtr=0,wait=50
      --retries N       块读取、块写入、擦除或识别步骤的应答丢失时，待芯片重新等待命令后
                        再重试N次（默认3）
  -v, --verbose         同时打印每一次数据帧收发，以及每项设置的来源
      --progress json   每个进度步骤在标准错误上输出一行JSON：job、done、total、
                        bytesPerSecond
      --result-lines    每块板卡在标准输出上输出一行紧凑的JSON（与单块板卡的--json相同，
                        并带端口），--station也一样；多块板卡时由父进程从各板卡读取
  -h, --help            本帮助；命令的帮助见`vmisp-cli COMMAND --help`
      --version         工具版本
      --lang zh|en      提示信息的语言（默认随系统区域设置；C为中文）
未给出-p、-c、-b时，取环境变量VMISP_PORT、VMISP_CHIP、VMISP_BAUD，再取当前文件夹
或上层文件夹中的vmisp.ini（还可设置启动方式、固件文件、verify、skip-unchanged）；
从不猜测端口
命令
  ports [--json]        每个端口一行：路径、USB VID:PID、序列号、描述
  info [--json]         连接芯片；打印型号、芯片ID、Bootloader版本、Flash大小、内核
  write FILE... [--address A] [--format {formats}] [--verify] [--no-erase] [--run]
             [--skip-unchanged] [--json] [--report FILE] [--station]
                        下载{suffixes}；
                        .bin文件必须给出--address；FILE为-表示标准输入；
                        多个FILE合为一个映像（BIN文件写成FILE@ADDRESS）；
                        --skip-unchanged不改动已与固件一致的页；
                        --no-verify、--no-skip-unchanged为这一次关掉vmisp.ini的设置；
                        --report为每块板卡向FILE追加一行JSON，可带--lot TEXT
                        和--operator TEXT；
                        --station逐块板卡编程，直到Ctrl-C；
                        --station-timeout S：S秒无应答的端口记一行失败
  verify FILE [--address A] [--format {formats}] [--json]
                        比较芯片与FILE；不写入任何数据
  read ADDRESS SIZE [--output FILE] [--width 8|16|32] [--endian little|big] [--json]
                        不带--output：在标准输出上打印存储表；
                        FILE以.bin结尾：原始字节；.hex：Intel HEX；.srec（.s37、.mot）：
                        S-record；-：原始字节输出到标准输出
  erase --all | erase ADDRESS SIZE
                        擦除整个Flash，或一个范围内的整页
  ob show [--json]      可选字节，每项一行NAME=VALUE
  ob set NAME=VALUE ... 加载、修改这些项并保存（芯片随后复位）
  go ADDRESS            从ADDRESS开始运行程序
  monitor [--monitor-baud B] [--hex] [--log FILE]
                        串口终端：显示程序的输出，并把输入发给它（见monitor --help）
  db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME  --db URL
                        产线的数据库（SQLite或PostgreSQL）：表结构和批次（见db --help）
数字：0x（或0X）加1到8位十六进制数，或不超过4294967295且无前导零的十进制数；
其他写法一律拒绝。步骤信息输出到标准错误；工具知道如何处理的失败，最后会有一行
&quot;提示：...&quot;。
退出码：0完成，1芯片或任务失败，2用法或输入错误（未发送任何数据）。
</translation>
    </message>
    <message>
        <source>db需要--db URL（或环境变量VMISP_DB，或vmisp.ini中的db）</source>
        <translation>db需要--db URL（或环境变量VMISP_DB，或vmisp.ini中的db）</translation>
    </message>
    <message>
        <source>db lot create需要--firmware FILE：批次绑定它的固件</source>
        <translation>db lot create需要--firmware FILE：批次绑定它的固件</translation>
    </message>
    <message>
        <source>%1需要--serial ADDR</source>
        <translation>%1需要--serial ADDR</translation>
    </message>
    <message>
        <source>db lot create --serial需要--serial-start N（十进制）</source>
        <translation>db lot create --serial需要--serial-start N（十进制）</translation>
    </message>
    <message>
        <source>--serial-end %1：须为不小于--serial-start的十进制数</source>
        <translation>--serial-end %1：须为不小于--serial-start的十进制数</translation>
    </message>
    <message>
        <source>批次名%1无效：1到64个字符，不含空白</source>
        <translation>批次名%1无效：1到64个字符，不含空白</translation>
    </message>
    <message>
        <source>数据库%1已就绪（表结构版本%2）</source>
        <translation>数据库%1已就绪（表结构版本%2）</translation>
    </message>
    <message>
        <source>批次%1已创建：固件%2（SHA-256 %3）</source>
        <translation>批次%1已创建：固件%2（SHA-256 %3）</translation>
    </message>
    <message>
        <source>批次%1已关闭</source>
        <translation>批次%1已关闭</translation>
    </message>
    <message>
        <source>数据库地址中不能有密码：密码请放在libpq的密码文件中（PGPASSFILE），或用服务文件（PGSERVICEFILE）</source>
        <translation>数据库地址中不能有密码：密码请放在libpq的密码文件中（PGPASSFILE），或用服务文件（PGSERVICEFILE）</translation>
    </message>
    <message>
        <source>数据库地址为空</source>
        <translation>数据库地址为空</translation>
    </message>
    <message>
        <source>数据库地址%1：服务名无效</source>
        <translation>数据库地址%1：服务名无效</translation>
    </message>
    <message>
        <source>数据库地址%1无效：应为postgresql://主机[:端口]/数据库名</source>
        <translation>数据库地址%1无效：应为postgresql://主机[:端口]/数据库名</translation>
    </message>
    <message>
        <source>数据库地址%1：参数%2无效</source>
        <translation>数据库地址%1：参数%2无效</translation>
    </message>
    <message>
        <source>数据库地址%1无效：应为postgresql://主机[:端口]/数据库名或postgresql:service=名称</source>
        <translation>数据库地址%1无效：应为postgresql://主机[:端口]/数据库名或postgresql:service=名称</translation>
    </message>
    <message>
        <source>数据库地址%1：缺少文件名</source>
        <translation>数据库地址%1：缺少文件名</translation>
    </message>
    <message>
        <source>没有PostgreSQL驱动（Qt的QPSQL，Debian的libqt5sql5-psql）</source>
        <translation>没有PostgreSQL驱动（Qt的QPSQL，Debian的libqt5sql5-psql）</translation>
    </message>
    <message>
        <source>没有SQLite驱动（Qt的QSQLITE，Debian的libqt5sql5-sqlite）</source>
        <translation>没有SQLite驱动（Qt的QSQLITE，Debian的libqt5sql5-sqlite）</translation>
    </message>
    <message>
        <source>%1在网络文件系统上：SQLite的锁在NFS或SMB上不可靠；多台电脑共用一条产线请用PostgreSQL（--db postgresql://…）</source>
        <translation>%1在网络文件系统上：SQLite的锁在NFS或SMB上不可靠；多台电脑共用一条产线请用PostgreSQL（--db postgresql://…）</translation>
    </message>
    <message>
        <source>数据库%1不存在：请先运行vmisp-cli db init --db %1</source>
        <translation>数据库%1不存在：请先运行vmisp-cli db init --db %1</translation>
    </message>
    <message>
        <source>无法打开数据库%1：%2</source>
        <translation>无法打开数据库%1：%2</translation>
    </message>
    <message>
        <source>数据库%1：%2</source>
        <translation>数据库%1：%2</translation>
    </message>
    <message>
        <source>数据库%1：读不到表结构版本：%2</source>
        <translation>数据库%1：读不到表结构版本：%2</translation>
    </message>
    <message>
        <source>数据库%1：表结构版本“%2”无效</source>
        <translation>数据库%1：表结构版本“%2”无效</translation>
    </message>
    <message>
        <source>数据库%1还没有产线的表：请先运行vmisp-cli db init --db %1</source>
        <translation>数据库%1还没有产线的表：请先运行vmisp-cli db init --db %1</translation>
    </message>
    <message>
        <source>数据库%1的表结构版本为%2，本工具只认识到%3：请使用更新的VMISP</source>
        <translation>数据库%1的表结构版本为%2，本工具只认识到%3：请使用更新的VMISP</translation>
    </message>
    <message>
        <source>数据库%1的表结构版本为%2，较旧：请运行vmisp-cli db init --db %1升级</source>
        <translation>数据库%1的表结构版本为%2，较旧：请运行vmisp-cli db init --db %1升级</translation>
    </message>
    <message>
        <source>批次%1已存在</source>
        <translation>批次%1已存在</translation>
    </message>
    <message>
        <source>批次%1已于%2关闭</source>
        <translation>批次%1已于%2关闭</translation>
    </message>
    <message>
        <source>没有批次%1：用vmisp-cli db lot create创建</source>
        <translation>没有批次%1：用vmisp-cli db lot create创建</translation>
    </message>
    <message>
        <source>--db需要--lot NAME：板卡记在批次下</source>
        <translation>--db需要--lot NAME：板卡记在批次下</translation>
    </message>
    <message>
        <source>%1：有--db时序列号来自批次</source>
        <translation>%1：有--db时序列号来自批次</translation>
    </message>
    <message>
        <source>固件与批次%1不符：批次的固件是%2（SHA-256 %3），%4的SHA-256为%5</source>
        <translation>固件与批次%1不符：批次的固件是%2（SHA-256 %3），%4的SHA-256为%5</translation>
    </message>
    <message>
        <source>批次%1的序列号写在0x%2，格式%3：请去掉--serial或与之一致</source>
        <translation>批次%1的序列号写在0x%2，格式%3：请去掉--serial或与之一致</translation>
    </message>
    <message>
        <source>批次%1没有序列号：请去掉--serial</source>
        <translation>批次%1没有序列号：请去掉--serial</translation>
    </message>
    <message>
        <source>批次%1的序列号已用完（到%2）</source>
        <translation>批次%1的序列号已用完（到%2）</translation>
    </message>
    <message>
        <source>批次%1已关闭或没有序列号</source>
        <translation>批次%1已关闭或没有序列号</translation>
    </message>
    <message>
        <source>数据库%1：取不到序列号</source>
        <translation>数据库%1：取不到序列号</translation>
    </message>
    <message>
        <source>序列号%1不由这块板卡持有</source>
        <translation>序列号%1不由这块板卡持有</translation>
    </message>
    <message>
        <source>批次%1的序列号%2超出了%3的范围</source>
        <translation>批次%1的序列号%2超出了%3的范围</translation>
    </message>
    <message>
        <source>db %1需要--lot NAME</source>
        <translation>db %1需要--lot NAME</translation>
    </message>
    <message>
        <source>db board需要--serial N（十进制）</source>
        <translation>db board需要--serial N（十进制）</translation>
    </message>
    <message>
        <source>--result %1：可为ok、failed、interrupted或&quot;already programmed&quot;</source>
        <translation>--result %1：可为ok、failed、interrupted或&quot;already programmed&quot;</translation>
    </message>
    <message>
        <source>--since %1：时间写成2027-01-05T08:00（本地时间）或带时区</source>
        <translation>--since %1：时间写成2027-01-05T08:00（本地时间）或带时区</translation>
    </message>
    <message>
        <source>另有%1个序列号已发往板卡、但板卡没有记录（工位中途被终止）；这些号码不会再发出</source>
        <translation>另有%1个序列号已发往板卡、但板卡没有记录（工位中途被终止）；这些号码不会再发出</translation>
    </message>
    <message>
        <source>用法：vmisp-cli db init --db URL
      vmisp-cli db lot create NAME --firmware FILE [--serial ADDR [--serial-format F]
                --serial-start N [--serial-end N]] --db URL
      vmisp-cli db lot close NAME --db URL
      vmisp-cli db lots [--json|--csv] --db URL
      vmisp-cli db boards --lot NAME [--result R] [--station S] [--since T] [--json|--csv] --db URL
      vmisp-cli db board --serial N [--lot NAME] [--json|--csv] --db URL
      vmisp-cli db summary --lot NAME [--json|--csv] --db URL
      vmisp-cli db import --lot NAME LOT.jsonl [LOT.serials] --db URL
产线的数据库：URL为文件路径或sqlite:PATH（SQLite，一台电脑），
postgresql://主机[:端口]/数据库名[?sslmode=…]或postgresql:service=名称（PostgreSQL，多台电脑）；
也可来自环境变量VMISP_DB或vmisp.ini中的db。地址中不能有密码：请用libpq的密码文件（PGPASSFILE）。
init创建或升级表结构（PostgreSQL上还创建角色vmisp_station和vmisp_owner）；
lot create创建批次，绑定固件的SHA-256和序列号设置；lot close关闭批次；lots列出批次。
boards列出批次的板卡记录（--result ok|failed|interrupted|&quot;already programmed&quot;，--station，--since时间）；
board列出一个序列号的每次尝试；summary按工位汇总：板卡、通过、失败、一次通过率、重试、每小时板卡数。
import把--report的记录和--serial-file的计数文件导入一个新批次（计数文件中未归还的号码都记为已用）。
示例：vmisp-cli db lot create L7 --firmware app.hex --serial 0x0800EC00 --serial-start 5000 --db line.db
</source>
        <translation>用法：vmisp-cli db init --db URL
      vmisp-cli db lot create NAME --firmware FILE [--serial ADDR [--serial-format F]
                --serial-start N [--serial-end N]] --db URL
      vmisp-cli db lot close NAME --db URL
      vmisp-cli db lots [--json|--csv] --db URL
      vmisp-cli db boards --lot NAME [--result R] [--station S] [--since T] [--json|--csv] --db URL
      vmisp-cli db board --serial N [--lot NAME] [--json|--csv] --db URL
      vmisp-cli db summary --lot NAME [--json|--csv] --db URL
      vmisp-cli db import --lot NAME LOT.jsonl [LOT.serials] --db URL
产线的数据库：URL为文件路径或sqlite:PATH（SQLite，一台电脑），
postgresql://主机[:端口]/数据库名[?sslmode=…]或postgresql:service=名称（PostgreSQL，多台电脑）；
也可来自环境变量VMISP_DB或vmisp.ini中的db。地址中不能有密码：请用libpq的密码文件（PGPASSFILE）。
init创建或升级表结构（PostgreSQL上还创建角色vmisp_station和vmisp_owner）；
lot create创建批次，绑定固件的SHA-256和序列号设置；lot close关闭批次；lots列出批次。
boards列出批次的板卡记录（--result ok|failed|interrupted|&quot;already programmed&quot;，--station，--since时间）；
board列出一个序列号的每次尝试；summary按工位汇总：板卡、通过、失败、一次通过率、重试、每小时板卡数。
import把--report的记录和--serial-file的计数文件导入一个新批次（计数文件中未归还的号码都记为已用）。
示例：vmisp-cli db lot create L7 --firmware app.hex --serial 0x0800EC00 --serial-start 5000 --db line.db
</translation>
    </message>
    <message>
        <source>db import只接受一个计数文件</source>
        <translation>db import只接受一个计数文件</translation>
    </message>
    <message>
        <source>%1中仍有%2个号码被持有：请先停止该批次的所有工位</source>
        <translation>%1中仍有%2个号码被持有：请先停止该批次的所有工位</translation>
    </message>
    <message>
        <source>%1第%2行不是报告行（JSON对象）</source>
        <translation>%1第%2行不是报告行（JSON对象）</translation>
    </message>
    <message>
        <source>db的用法：db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME | db boards --lot NAME | db board --serial N | db summary --lot NAME | db import --lot NAME FILE...</source>
        <translation>db的用法：db init | db lots | db lot create NAME --firmware FILE … | db lot close NAME | db boards --lot NAME | db board --serial N | db summary --lot NAME | db import --lot NAME FILE...</translation>
    </message>
    <message>
        <source>已导入批次%1：%2块板卡的记录，%3个已用的序列号；另一批次的%4行未导入</source>
        <translation>已导入批次%1：%2块板卡的记录，%3个已用的序列号；另一批次的%4行未导入</translation>
    </message>
    <message>
        <source>批次%1没有序列号：不能导入计数文件</source>
        <translation>批次%1没有序列号：不能导入计数文件</translation>
    </message>
    <message>
        <source>计数文件的下一个号码%1小于批次%2的起始号%3</source>
        <translation>计数文件的下一个号码%1小于批次%2的起始号%3</translation>
    </message>
    <message>
        <source>批次%1已有板卡记录或序列号：导入只用于新批次</source>
        <translation>批次%1已有板卡记录或序列号：导入只用于新批次</translation>
    </message>
    <message>
        <source>%1不是序列号计数文件</source>
        <translation>%1不是序列号计数文件</translation>
    </message>
    <message>
        <source>用法：vmisp-cli -p PORT -c MODEL write FILE [--address A] [--format F] [--verify]
                                       [--no-erase] [--run] [--skip-unchanged] [--json] [--monitor]
                                       [--report FILE] [--station [--station-timeout S]]
下载FILE，按后缀（不分大小写）识别：.hex为Intel HEX，.srec、.s19、.s28、.s37、.mot为
Motorola S-record，数据放在各记录的地址上；.elf或.axf为ARM可执行文件，每个可加载段放在
其加载地址上；.bin为原始字节，放在--address处（其他格式不接受--address）。其他文件名，
或表示标准输入的-，需要--format {formats}。连接之前先检查文件（HEX或S-record
文件必须以结束记录结尾，且文件中必须有数据），并按MODEL的最大Flash检查其范围。
--verify回读校验，--no-erase跳过Flash擦除，--run在下载后运行程序；
--run --monitor随后在同一个串口上进入串口终端（见vmisp-cli monitor --help）。
--skip-unchanged先读取固件涉及的Flash页：已与下载结果一致的页既不擦除也不写入。
开头的页都不一致时停止读取，其余直接写入；芯片拒绝读取（读保护）时改为完整下载。
芯片中已有整个固件时为&quot;already programmed&quot;：不擦除也不写入。
--json以JSON输出结果：ok、result或error、code和hint、bytes、seconds、
pagesCompared、pagesSkipped、pagesWritten和alreadyProgrammed。
--report FILE为每块板卡追加一行JSON：时间、端口、芯片、文件及其SHA-256、
verified、result（ok、already programmed或failed）或code和error、页数、
seconds、工具版本、型号和所用选项，给出时还有--lot TEXT和--operator TEXT。
多个FILE（BIN文件写成FILE@ADDRESS）合为一个映像：重叠在通信前即被拒绝，
只擦除一次、校验一次，--skip-unchanged对所有文件一起生效。
--station逐块板卡服务该端口：等待芯片、编程、输出一行、等待板卡取下，如此反复，
直到Ctrl-C输出汇总。配合--skip-unchanged，已有该固件的板卡（在治具中复位一次）
记为&quot;already programmed&quot;，不计入通过。--station-timeout S：S秒内没有芯片应答的端口
（启动方式未能让板卡进入Bootloader）记一行失败，直到有芯片应答或端口消失前只记一次。
--serial ADDR把每块板卡各自的序列号随固件写在ADDR处（--serial-format
u32le|u32be|ascii:N），序列号取自计数文件--serial-file FILE（用--serial-start N创建）；
序列号一旦可能已发往板卡即用掉（失败的板卡也是如此），从未发出的归还。
--no-verify、--no-skip-unchanged为这一次关掉vmisp.ini中的verify、skip-unchanged。
多次给出-p，或--ports-matching VID:PID，会同时为每块板卡编程。
--db URL --lot NAME只写该批次的固件，序列号来自批次（见db --help），
每块板卡在数据库中记一行；--station-name S为站名（默认为主机名）。
--scan在每块板卡之前从标准输入读取一行条码（扫码枪），记在板卡的一行中；
批次中已通过的条码被拒绝。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --run
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.bin --address 0x08000000
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write build/app.elf --verify
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --skip-unchanged
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write boot.hex app.bin@0x08004000 --verify
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --station --report boards.jsonl
</source>
        <translation>用法：vmisp-cli -p PORT -c MODEL write FILE [--address A] [--format F] [--verify]
                                       [--no-erase] [--run] [--skip-unchanged] [--json] [--monitor]
                                       [--report FILE] [--station [--station-timeout S]]
下载FILE，按后缀（不分大小写）识别：.hex为Intel HEX，.srec、.s19、.s28、.s37、.mot为
Motorola S-record，数据放在各记录的地址上；.elf或.axf为ARM可执行文件，每个可加载段放在
其加载地址上；.bin为原始字节，放在--address处（其他格式不接受--address）。其他文件名，
或表示标准输入的-，需要--format {formats}。连接之前先检查文件（HEX或S-record
文件必须以结束记录结尾，且文件中必须有数据），并按MODEL的最大Flash检查其范围。
--verify回读校验，--no-erase跳过Flash擦除，--run在下载后运行程序；
--run --monitor随后在同一个串口上进入串口终端（见vmisp-cli monitor --help）。
--skip-unchanged先读取固件涉及的Flash页：已与下载结果一致的页既不擦除也不写入。
开头的页都不一致时停止读取，其余直接写入；芯片拒绝读取（读保护）时改为完整下载。
芯片中已有整个固件时为"already programmed"：不擦除也不写入。
--json以JSON输出结果：ok、result或error、code和hint、bytes、seconds、
pagesCompared、pagesSkipped、pagesWritten和alreadyProgrammed。
--report FILE为每块板卡追加一行JSON：时间、端口、芯片、文件及其SHA-256、
verified、result（ok、already programmed或failed）或code和error、页数、
seconds、工具版本、型号和所用选项，给出时还有--lot TEXT和--operator TEXT。
多个FILE（BIN文件写成FILE@ADDRESS）合为一个映像：重叠在通信前即被拒绝，
只擦除一次、校验一次，--skip-unchanged对所有文件一起生效。
--station逐块板卡服务该端口：等待芯片、编程、输出一行、等待板卡取下，如此反复，
直到Ctrl-C输出汇总。配合--skip-unchanged，已有该固件的板卡（在治具中复位一次）
记为"already programmed"，不计入通过。--station-timeout S：S秒内没有芯片应答的端口
（启动方式未能让板卡进入Bootloader）记一行失败，直到有芯片应答或端口消失前只记一次。
--serial ADDR把每块板卡各自的序列号随固件写在ADDR处（--serial-format
u32le|u32be|ascii:N），序列号取自计数文件--serial-file FILE（用--serial-start N创建）；
序列号一旦可能已发往板卡即用掉（失败的板卡也是如此），从未发出的归还。
--no-verify、--no-skip-unchanged为这一次关掉vmisp.ini中的verify、skip-unchanged。
多次给出-p，或--ports-matching VID:PID，会同时为每块板卡编程。
--db URL --lot NAME只写该批次的固件，序列号来自批次（见db --help），
每块板卡在数据库中记一行；--station-name S为站名（默认为主机名）。
--scan在每块板卡之前从标准输入读取一行条码（扫码枪），记在板卡的一行中；
批次中已通过的条码被拒绝。
示例：vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --run
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.bin --address 0x08000000
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write build/app.elf --verify
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --skip-unchanged
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write boot.hex app.bin@0x08004000 --verify
      vmisp-cli -p /dev/ttyUSB0 -c VM32C100 write app.hex --verify --station --report boards.jsonl
</translation>
    </message>
    <message>
        <source>--scan须与--db URL --lot NAME一起使用：条码按批次检查</source>
        <translation>--scan须与--db URL --lot NAME一起使用：条码按批次检查</translation>
    </message>
    <message>
        <source>请扫描板卡的条码</source>
        <translation>请扫描板卡的条码</translation>
    </message>
    <message>
        <source>--scan：没有读到条码</source>
        <translation>--scan：没有读到条码</translation>
    </message>
    <message>
        <source>条码%1在批次%2中已通过：这块板卡已经编程过</source>
        <translation>条码%1在批次%2中已通过：这块板卡已经编程过</translation>
    </message>
</context>
<context>
    <name>VM32ISPClass</name>
    <message>
        <source>VM32ISP</source>
        <translation>VM32ISP</translation>
    </message>
    <message>
        <source>芯片型号：</source>
        <translation>芯片型号：</translation>
    </message>
    <message>
        <source>程序编程</source>
        <translation>程序编程</translation>
    </message>
    <message>
        <source>FLASH编程</source>
        <translation>FLASH编程</translation>
    </message>
    <message>
        <source>可选字节编程</source>
        <translation>可选字节编程</translation>
    </message>
    <message>
        <source>文件路径：</source>
        <translation>文件路径：</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>浏览</translation>
    </message>
    <message>
        <source>起始地址：</source>
        <translation>起始地址：</translation>
    </message>
    <message>
        <source>编程前跳过FLASH擦除</source>
        <translation>编程前跳过FLASH擦除</translation>
    </message>
    <message>
        <source>编程验证</source>
        <translation>编程验证</translation>
    </message>
    <message>
        <source>编程后运行</source>
        <translation>编程后运行</translation>
    </message>
    <message>
        <source>下载前先读取芯片Flash：与文件一致的页不擦除、不写入</source>
        <translation>下载前先读取芯片Flash：与文件一致的页不擦除、不写入</translation>
    </message>
    <message>
        <source>编程前比较，跳过未改动的页</source>
        <translation>编程前比较，跳过未改动的页</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>开始下载</translation>
    </message>
    <message>
        <source>大小：</source>
        <translation>大小：</translation>
    </message>
    <message>
        <source>数据宽度：</source>
        <translation>数据宽度：</translation>
    </message>
    <message>
        <source>大小端：</source>
        <translation>大小端：</translation>
    </message>
    <message>
        <source>读取</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>串口设置</translation>
    </message>
    <message>
        <source>VID：</source>
        <translation>VID：</translation>
    </message>
    <message>
        <source>PID：</source>
        <translation>PID：</translation>
    </message>
    <message>
        <source>串口号：</source>
        <translation>串口号：</translation>
    </message>
    <message>
        <source>波特率：</source>
        <translation>波特率：</translation>
    </message>
    <message>
        <source>停止位：</source>
        <translation>停止位：</translation>
    </message>
    <message>
        <source>数据位：</source>
        <translation>数据位：</translation>
    </message>
    <message>
        <source>校验位：</source>
        <translation>校验位：</translation>
    </message>
    <message>
        <source>连接</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>目标信息</source>
        <translation>目标信息</translation>
    </message>
    <message>
        <source>芯片型号</source>
        <translation>芯片型号</translation>
    </message>
    <message>
        <source>--</source>
        <translation>--</translation>
    </message>
    <message>
        <source>芯片ID</source>
        <translation>芯片ID</translation>
    </message>
    <message>
        <source>Bootloader版本</source>
        <translation>Bootloader版本</translation>
    </message>
    <message>
        <source>Flash大小</source>
        <translation>Flash大小</translation>
    </message>
    <message>
        <source>CPU</source>
        <translation>CPU</translation>
    </message>
    <message>
        <source>清空日志</source>
        <translation>清空日志</translation>
    </message>
    <message>
        <source>保存日志</source>
        <translation>保存日志</translation>
    </message>
    <message>
        <source>帮助</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>程序运行后，在同一个串口上打开串口终端，程序最先发出的字节也不会丢失</source>
        <translation>程序运行后，在同一个串口上打开串口终端，程序最先发出的字节也不会丢失</translation>
    </message>
    <message>
        <source>运行后打开串口终端</source>
        <translation>运行后打开串口终端</translation>
    </message>
</context>
</TS>
